/*
 * Turns the oracle's per-interval records into chart values and fetches such records from a
 * metrics file. MakeChartData fills the intervals and the fit's input in one pass, then derives
 * the curve and the fixed mixes from the same records. Sizes are in units of 1000 bytes, and a
 * mix's PSNR is its summed frame PSNR over all frames.
 */
#include "oracle/chart_data.h"

#include "media/cavi_file.h"
#include "oracle/common_key_frames.h"
#include "oracle/oracle_movies.h"
#include "oracle/quality_fits.h"

namespace zembrel {
namespace {

double Frames(const std::vector<MetricsRecord>& records) {
  double frames = 0;
  for (const MetricsRecord& r : records) frames += r.metrics.frames;
  return frames;
}

ChartPoint MixOf(const std::vector<MetricsRecord>& records, const std::vector<int>& chosen,
                 double frames) {
  ChartPoint point;
  double psnr = 0;
  for (size_t k = 0; k < records.size(); ++k) {
    // Anything but 0 counts as FAST, even -1, so a mix is meaningful only when every record has a
    // choice. `chosen` must be as long as `records`.
    bool isLow = chosen[k] == 0;
    point.kbytes += double(isLow ? records[k].lowBytes : records[k].fastBytes) * 0.001;
    psnr += records[k].metrics.Of(isLow).psnrSum;
  }
  // Weights intervals by length: 10 frames summing to 400 and 30 summing to 900 give 1300 / 40 =
  // 32.5, not the 35 of averaging 40 and 30.
  point.psnr = frames > 0 ? psnr / frames : 0;
  return point;
}

}  // namespace

ChartData MakeChartData(const std::vector<MetricsRecord>& records, const std::vector<int>& chosen) {
  ChartData data;
  std::vector<FitInterval> items;
  bool allChosen = !records.empty() && chosen.size() == records.size();
  for (size_t k = 0; k < records.size(); ++k) {
    const MetricsRecord& r = records[k];
    ChartInterval interval;
    interval.start = r.start;
    interval.end = r.end;
    interval.psnr[0] = r.metrics.MeanPsnr(true);
    interval.psnr[1] = r.metrics.MeanPsnr(false);
    interval.kbytes[0] = double(r.lowBytes) * 0.001;
    interval.kbytes[1] = double(r.fastBytes) * 0.001;
    // A list shorter than the records leaves the remaining intervals without a choice.
    interval.chosen = k < chosen.size() ? chosen[k] : -1;
    if (interval.chosen < 0) allChosen = false;
    data.intervals.push_back(interval);
    FitInterval item;
    // Sums rather than means, so that the fit's totals can be divided by the frame count below.
    item.options[0] = {r.lowBytes, r.metrics.low.psnrSum};
    item.options[1] = {r.fastBytes, r.metrics.fast.psnrSum};
    items.push_back(item);
  }
  double frames = Frames(records);
  for (const CurvePoint& p : SizeQualityCurve(items))
    data.curve.push_back({double(p.bytes) * 0.001, frames > 0 ? p.quality / frames : 0});
  data.lowOnly = MixOf(records, std::vector<int>(records.size(), 0), frames);
  data.fastOnly = MixOf(records, std::vector<int>(records.size(), 1), frames);
  if (allChosen) data.current = MixOf(records, chosen, frames);
  return data;
}

std::optional<std::vector<MetricsRecord>> LoadMetricsFor(CAVIFile& low, CAVIFile& fast,
                                                         CAVIFile& original,
                                                         const std::string& oracleFile) {
  CAVIStream* lowVideo = FirstVideoStream(low);
  if (!lowVideo || oracleFile.empty()) return std::nullopt;
  std::vector<std::pair<int, int>> bounds =
      CommonKeyFrameIntervals(*lowVideo, FirstVideoStream(fast), low.GetFileLength());
  MetricsFileRead read =
      ReadMetricsFile(MetricsFileName(oracleFile),
                      {IdentifyMovie(low), IdentifyMovie(fast), IdentifyMovie(original)},
                      original.IsOpen(), bounds);
  // Any other outcome is reported the same way, without its reason.
  if (read.outcome != MetricsReading::kUsable) return std::nullopt;
  return read.contents.intervals;
}

}  // namespace zembrel
