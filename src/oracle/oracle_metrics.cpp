// The oracle's metrics: the metrics file, the decision by PSNR or SSIM, the
// equal-slope fit, the quality target and the totals of the chosen mix.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "oracle/metrics_file.h"
#include "oracle/movie_identity.h"
#include "oracle/oracle.h"

namespace zembrel {
namespace {

// The comparison value's step on each metric's own scale: 1 is 0.01 dB of
// mean PSNR or 0.0001 of mean SSIM, so 100 allows 1 dB or 0.01.
constexpr double kPsnrTolerancePerStep = 0.01;
constexpr double kSsimTolerancePerStep = 0.0001;

// At least 1, so an interval whose end is not past its start still weighs as one frame when
// FitIntervals multiplies by it.
int FrameCount(const COracleInterval& record) {
  int n = record.endFrame - record.startFrame;
  return n > 0 ? n : 1;
}

// How far an encoding is from the original by a metric, smaller better, for
// the ratio test: the mean squared error the mean PSNR stands for, and the
// SSIM's distance from 1.
double Distortion(const COracleInterval& record, bool isLow, OracleMetric metric) {
  // PSNR is 10 * log10(255^2 / error), solved here for the error: 30 dB gives about 65.0 and 40 dB
  // about 6.5.
  if (metric == OracleMetric::kPsnr)
    return 255.0 * 255.0 * std::pow(10.0, -record.metrics.MeanPsnr(isLow) / 10.0);
  return 1.0 - record.metrics.MeanSsim(isLow);
}

double MeanValue(const COracleInterval& record, bool isLow, OracleMetric metric) {
  return metric == OracleMetric::kPsnr ? record.metrics.MeanPsnr(isLow)
                                       : record.metrics.MeanSsim(isLow);
}

}  // namespace

std::array<MovieIdentity, 3> COracle::MovieIdentities() {
  return {IdentifyMovie(lowMovie), IdentifyMovie(fastMovie), IdentifyMovie(originalMovie)};
}

std::string COracle::MetricsFileName() const { return zembrel::MetricsFileName(fileName_); }

// Fills the intervals' metrics from the metrics file if it is usable for these movies and bounds.
// Otherwise the records stay as they are and hasMetrics_ is not set.
void COracle::LoadMetrics(const std::vector<std::pair<int, int>>& bounds) {
  if (!metricsBeside_) return;
  std::string name = MetricsFileName();
  bool originalKnown = originalMovie.IsOpen();
  MetricsFileRead read = ReadMetricsFile(name, MovieIdentities(), originalKnown, bounds);
  if (read.outcome == MetricsReading::kUsable) {
    size_t k = 0;
    // Entries are matched to intervals by position alone, so the file's contents must hold one
    // entry per interval in the same order.
    for (auto& record : intervals_) record->metrics = read.contents.intervals[k++].metrics;
    hasMetrics_ = true;
    return;
  }
  // An unusable file matters only when a choice depends on metrics; with the default choices it is
  // passed over silently.
  if (!choices.NeedsMetrics()) return;
  const char* why = read.outcome == MetricsReading::kMissing   ? " does not exist"
                    : read.outcome == MetricsReading::kDamaged ? " is damaged"
                                                               : " was measured from other movies";
  Tell("The metrics file " + name + why + "; the oracle measures the movies again.", "Oracle");
}

std::vector<MetricsRecord> COracle::MetricsRecords() const {
  std::vector<MetricsRecord> records;
  records.reserve(intervals_.size());
  for (auto& record : intervals_) {
    MetricsRecord r;
    r.start = record->startFrame;
    r.end = record->endFrame;
    r.lowBytes = record->lowVideoBytes;
    r.fastBytes = record->fastVideoBytes;
    r.qualityLow = record->qualityLow;
    r.qualityFast = record->qualityFast;
    r.metrics = record->metrics;
    records.push_back(r);
  }
  return records;
}

// Translates the record's choice, 1 for LOW and 2 for FAST, to the option index FitIntervals uses,
// 0 and 1; an undecided interval becomes -1.
std::vector<int> COracle::Choices() const {
  std::vector<int> choices;
  for (auto& record : intervals_)
    choices.push_back(record->choice == 1 ? 0 : record->choice == 2 ? 1 : -1);
  return choices;
}

void COracle::SaveMetrics() {
  if (!measureMetrics) return;
  // Set before the check for a metrics file, so the measured values count for this run even when
  // none is written.
  hasMetrics_ = true;
  if (!metricsBeside_) return;
  MetricsContents contents;
  contents.movies = MovieIdentities();
  contents.intervals = MetricsRecords();
  Status written = WriteMetricsFile(MetricsFileName(), contents);
  // The run has its values; only the next run loses them and measures again.
  if (!written)
    Tell("Could not write the metrics file " + MetricsFileName() + ": " + written.message() +
             ". The next run that needs the metrics measures the movies again.",
         "Oracle");
}

bool COracle::MeasureAgain() {
  // Off only while Measure runs; it is switched on again before the result is looked at, so a
  // failed measurement does not leave it off.
  writeOracleFile_ = false;
  bool measured = Measure();
  writeOracleFile_ = true;
  if (!measured) {
    failed = true;
    return false;
  }
  SaveMetrics();
  return true;
}

// Returns true to take LOW and false to take FAST. It also records the ratio, difference,
// tolerance and reason, and whether Optimize may still change the interval.
bool COracle::DecideInterval(COracleInterval& record) {
  OracleMetric metric = choices.metric;
  // Without measured frames there are no means to compare, so such an interval falls back to the
  // plain decision.
  if (metric == OracleMetric::kSad || record.metrics.frames == 0) return Decide(record);
  double low = Distortion(record, true, metric);
  double fast = Distortion(record, false, metric);
  // By how many percent LOW's distortion exceeds FAST's: 40 dB against 41 dB gives about 25.9, and
  // a better LOW gives a negative ratio. The small addend keeps the division finite when FAST
  // equals the original; if both do, the ratio is about 0.
  record.ratio = 100.0 / (fast + 1e-8) * (low + 1e-8) - 100.0;
  record.difference = std::fabs(MeanValue(record, true, metric) - MeanValue(record, false, metric));
  double step = metric == OracleMetric::kPsnr ? kPsnrTolerancePerStep : kSsimTolerancePerStep;
  record.tolerance = comparisonValue * step;
  // Optimize switches intervals in rising order of this key, so those where the encodings look
  // most alike go first.
  record.sortKey = record.difference;
  // Within the tolerance the smaller encoding wins, and FAST on equal bytes. With PSNR and a
  // comparison value of 50, 0.5 dB is allowed, so means of 40.0 and 40.3 settle here. The
  // comparison is strict, so a comparison value of 0 settles nothing.
  if (record.tolerance > record.difference) {
    record.settled = true;
    record.reason = ChoiceReason::kTolerance;
    return record.lowVideoBytes < record.fastVideoBytes;
  }
  record.settled = false;
  record.reason = ChoiceReason::kRatio;
  return record.ratio <= oracleValue;
}

// Each interval's two options by a metric, as quality that adds up over the
// intervals: the frames' PSNR or SSIM summed, or the negated sum of absolute
// differences over the interval's frames.
std::vector<FitInterval> COracle::FitIntervals(OracleMetric metric) const {
  std::vector<FitInterval> items;
  items.reserve(intervals_.size());
  for (const auto& record : intervals_) {
    FitInterval item;
    // Option 0 is LOW and option 1 is FAST; ApplyFit and FitTarget rely on this order.
    item.options[0].bytes = record->lowVideoBytes;
    item.options[1].bytes = record->fastVideoBytes;
    for (int o = 0; o < 2; ++o) {
      bool isLow = o == 0;
      const EncodingMetrics& m = record->metrics.Of(isLow);
      if (metric == OracleMetric::kPsnr)
        item.options[o].quality = m.psnrSum;
      else if (metric == OracleMetric::kSsim)
        item.options[o].quality = m.ssimSum;
      else
        item.options[o].quality =
            -(isLow ? record->qualityLow : record->qualityFast) * FrameCount(*record);
    }
    items.push_back(item);
  }
  return items;
}

// Takes over a fit's choices, which must be in the order of intervals_, and rebuilds the list.
// Every interval ends up settled, so a later Optimize would find none to switch.
void COracle::ApplyFit(const FitResult& fit, ChoiceReason reason) {
  size_t k = 0;
  for (auto& record : intervals_) {
    record->choice = fit.choice[k++] == 0 ? 1 : 2;
    record->settled = true;
    record->reason = reason;
  }
  RebuildList();
}

namespace {

int64_t AudioBytes(const std::list<std::unique_ptr<COracleInterval>>& intervals) {
  int64_t bytes = 0;
  for (const auto& record : intervals) bytes += record->audioBytes;
  return bytes;
}

}  // namespace

void COracle::FitEqualSlope(double limitKBytes) {
  host->SetStatusText("Optimizing...");
  // Audio is the same whichever encoding is chosen, so it comes off the limit first. A kilobyte is
  // 1000 bytes: a limit of 700000 with 50,000,000 bytes of audio leaves 650,000,000 for video.
  double room = limitKBytes * 1000.0 - double(AudioBytes(intervals_));
  // Rounded down so the fit cannot exceed the limit by a fraction; -1, when audio alone is over
  // the limit, is less than any mix can take.
  int64_t limitBytes = room < 0 ? -1 : int64_t(std::floor(room));
  FitResult fit = FitToSize(FitIntervals(choices.metric), limitBytes);
  ApplyFit(fit, ChoiceReason::kEqualSlope);
  host->SetStatusText(fit.met ? "Waiting!" : "Reached minimal size!");
}

// Fits the mix to a mean PSNR, whatever metric the decision uses. If the target is out of reach,
// the fit's result is still applied and the user is told the mean it has.
void COracle::FitTarget(const QualityTarget& target) {
  host->SetStatusText("Optimizing...");
  std::vector<FitInterval> items = FitIntervals(OracleMetric::kPsnr);
  double frames = 0;
  size_t k = 0;
  for (const auto& record : intervals_) {
    frames += record->metrics.frames;
    FitInterval& item = items[k++];
    if (!target.minOn || record->metrics.frames == 0) continue;
    // Only where an encoding keeps every frame at the minimum must it be taken.
    bool lowKeeps = record->metrics.low.psnrMin >= target.minPsnr;
    bool fastKeeps = record->metrics.fast.psnrMin >= target.minPsnr;
    // Rules out the encoding that misses the minimum when the other keeps it. With a minimum of 35
    // dB, LOW at 36 and FAST at 33, option 1 is barred; if both or neither keep it, both stay
    // open.
    if (lowKeeps != fastKeeps) item.allowed[lowKeeps ? 1 : 0] = false;
  }
  // The options hold PSNR sums, so the mean becomes a sum too: 40 dB over 1000 frames is 40000.
  FitResult fit = FitToQuality(items, target.meanPsnr * frames);
  ApplyFit(fit, ChoiceReason::kTarget);
  if (fit.met) {
    host->SetStatusText("Waiting!");
    return;
  }
  char text[256];
  std::snprintf(text, sizeof text,
                "No mix of these movies reaches a mean PSNR of %.2f dB; the best reaches %.2f dB "
                "and the encoding list holds it.",
                target.meanPsnr, frames > 0 ? fit.quality / frames : 0.0);
  Tell(text, "Oracle");
  host->SetStatusText("Target quality not reached!");
}

MixTotals COracle::ChosenTotals() const {
  MixTotals totals;
  double psnrSum = 0;
  int frames = 0;
  // Starts at the top value so that each measured interval can only lower it.
  double minimum = kMaxPsnr;
  for (const auto& record : intervals_) {
    bool isLow = record->choice == 1;
    if (record->choice == 1 || record->choice == 2)
      totals.kbytes += double(isLow ? record->lowVideoBytes : record->fastVideoBytes) * 0.001;
    totals.kbytes += double(record->audioBytes) * 0.001;
    // An interval without measured frames counts towards the size but not towards the mean or the
    // minimum.
    if (record->metrics.frames == 0) continue;
    frames += record->metrics.frames;
    psnrSum += record->metrics.Of(isLow).psnrSum;
    minimum = std::min(minimum, record->metrics.Of(isLow).psnrMin);
  }
  totals.metricsKnown = hasMetrics_ && frames > 0;
  if (totals.metricsKnown) {
    totals.meanPsnr = psnrSum / frames;
    totals.minPsnr = minimum;
  }
  return totals;
}

std::vector<MixPoint> COracle::SizeQualityPoints() const {
  std::vector<MixPoint> points;
  if (!hasMetrics_) return points;
  double frames = 0;
  for (const auto& record : intervals_) frames += record->metrics.frames;
  // No measured frames means no mean to divide out, so there is no curve.
  if (frames == 0) return points;
  double audio = double(AudioBytes(intervals_));
  for (const CurvePoint& p : SizeQualityCurve(FitIntervals(OracleMetric::kPsnr)))
    points.push_back({(double(p.bytes) + audio) * 0.001, p.quality / frames});
  return points;
}

// Size and mean PSNR if one encoding were used throughout, regardless of the current choices.
MixPoint COracle::OnlyPoint(bool isLow) const {
  MixPoint point;
  double frames = 0, psnr = 0;
  for (const auto& record : intervals_) {
    point.kbytes += (double(isLow ? record->lowVideoBytes : record->fastVideoBytes) +
                     double(record->audioBytes)) *
                    0.001;
    frames += record->metrics.frames;
    psnr += record->metrics.Of(isLow).psnrSum;
  }
  point.meanPsnr = frames > 0 ? psnr / frames : 0;
  return point;
}

}  // namespace zembrel
