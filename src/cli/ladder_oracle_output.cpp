/*
 * Turns a finished ladder report into text: tab-separated rows with a summary line, a JSON
 * document, or a size-quality curve as CSV. These functions return strings and leave the printing
 * or saving to the caller. The report holds pointers to the measurement, the decision, the goal
 * and the movie names, which must all be set; interval number k means the same interval in the
 * measurement and in the decision, and a movie number is an index into the names.
 */
#include "cli/ladder_oracle_output.h"

#include <algorithm>
#include <cstdio>

#include "cli/cli_output.h"
#include "cli/json_writer.h"

namespace zembrel::cli {
namespace {

void WriteValues(JsonWriter& json, const LadderMovieValues& v, int frames, double lumaPixels) {
  json.BeginObject().Member("bytes", v.bytes).Member("sad", v.sad);
  // An interval without frames would divide by zero, so its quality values become null under the
  // same keys. Otherwise psnr comes from the summed squared errors and psnr_mean from the
  // per-frame values: a psnrSum of 120 over 3 frames gives 40.
  if (frames > 0) {
    json.Member("psnr", WholePsnr(double(v.squares), frames, lumaPixels))
        .Member("psnr_mean", v.psnrSum / frames)
        .Member("psnr_min", v.psnrMin)
        .Member("ssim_mean", v.ssimSum / frames)
        .Member("squared_errors", v.squares);
  } else {
    json.Key("psnr").Null().Key("psnr_mean").Null().Key("psnr_min").Null();
    json.Key("ssim_mean").Null().Key("squared_errors").Null();
  }
  json.EndObject();
}

void WriteWhy(JsonWriter& json, const LadderReport& report, size_t k,
              const std::vector<int>& hull) {
  // The chosen movie need not be on the hull: with a hull of 0 and 2 and movie 1 chosen, on_hull
  // is false. The cast on floored makes Member write true or false whatever the element type is.
  int chosen = report.decision->movie[k];
  bool onHull = std::find(hull.begin(), hull.end(), chosen) != hull.end();
  json.BeginObject()
      .Member("by", report.goal->targetPsnr ? "quality target" : "equal-slope fit")
      .Member("floor", bool(report.decision->floored[k]))
      .Member("on_hull", onHull);
  json.Key("hull").BeginArray();
  for (int movie : hull) json.Int(movie);
  json.EndArray().EndObject();
}

void WriteTotals(JsonWriter& json, const LadderReport& report) {
  const LadderTotals& t = report.decision->totals;
  // The measured bytes cover video alone, so the audio is added for the estimate: 1000000 of video
  // and 200000 of audio give 1200000.
  json.BeginObject()
      .Member("video_bytes", t.videoBytes)
      .Member("estimated_bytes", t.videoBytes + report.audioBytes)
      .Member("psnr", t.psnr)
      .Member("mean_psnr", t.meanPsnr)
      .Member("min_psnr", t.minPsnr)
      .Member("ssim_mean", t.ssimMean)
      .Member("met", report.decision->met)
      .Member("floor_kept", report.decision->floorKept)
      .EndObject();
}

const char* CurveColumn(LadderMetric metric) {
  switch (metric) {
    case LadderMetric::kPsnr:
      return "psnr";
    case LadderMetric::kPsnrMean:
      return "mean_psnr";
    case LadderMetric::kSsim:
      return "ssim";
    case LadderMetric::kSad:
      return "sad";
  }
  return "";
}

}  // namespace

std::string LadderResultText(const LadderReport& report) {
  std::string text;
  char line[160];
  for (const ChosenInterval& row : ChosenIntervals(*report.measurement, report.decision->movie)) {
    std::snprintf(line, sizeof line, "%d\t%d\t%d\t", row.start, row.end, row.movie);
    // Only the three numbers pass through the fixed buffer; the movie's name is appended as a
    // string, so a long path is not cut off.
    text += line + ToUtf8((*report.movies)[size_t(row.movie)]) + "\n";
  }
  const LadderTotals& t = report.decision->totals;
  // A KByte is 1000 bytes here, as in the curve: 1234567 bytes print as 1234.567.
  std::snprintf(line, sizeof line,
                "Final AVI Size: %.3f KBytes, PSNR %.3f dB (mean %.3f dB, "
                "minimum %.3f dB)\n",
                double(t.videoBytes + report.audioBytes) / 1000.0, t.psnr, t.meanPsnr, t.minPsnr);
  return text + line;
}

std::string LadderResultJson(const LadderReport& report) {
  const LadderMeasurement& m = *report.measurement;
  // The same metric and floor as the report's go in, and the result is read by the index of the
  // measured interval, so each hull under "why" belongs to the values printed beside it.
  std::vector<LadderChoiceInterval> options =
      LadderChoiceIntervals(m, report.metric, report.goal->minPsnr);
  JsonWriter json;
  json.BeginDocument().Member("metric", LadderMetricName(report.metric));
  json.Key("movies").BeginArray();
  for (const std::string& movie : *report.movies) json.String(ToUtf8(movie));
  json.EndArray().Key("intervals").BeginArray();
  for (size_t k = 0; k < m.intervals.size(); ++k) {
    const LadderIntervalValues& interval = m.intervals[k];
    int chosen = report.decision->movie[k];
    json.BeginObject()
        .Member("start", interval.start)
        .Member("end", interval.end)
        .Member("frames", interval.frames)
        .Member("movie", chosen)
        .Member("file", ToUtf8((*report.movies)[size_t(chosen)]));
    json.Key("values").BeginArray();
    for (const LadderMovieValues& v : interval.movies)
      WriteValues(json, v, interval.frames, double(m.lumaPixels));
    json.EndArray().Key("why");
    WriteWhy(json, report, k, LowerHull(options[k].options));
    json.EndObject();
  }
  json.EndArray().Key("rows").BeginArray();
  // The intervals above list each measured one with all its movies' values; these rows carry just
  // the ranges and movie numbers, from the same ChosenIntervals call as the plain text.
  for (const ChosenInterval& row : ChosenIntervals(m, report.decision->movie)) {
    json.BeginObject()
        .Member("start", row.start)
        .Member("end", row.end)
        .Member("movie", row.movie)
        .EndObject();
  }
  json.EndArray().Key("totals");
  WriteTotals(json, report);
  json.EndObject();
  return json.Text();
}

std::string LadderCurveCsv(const LadderReport& report, std::optional<double> minPsnr) {
  std::string text = std::string("kbytes,") + CurveColumn(report.metric) + "\n";
  char line[64];
  for (const LadderCurveValue& point :
       LadderSizeQuality(*report.measurement, report.metric, minPsnr)) {
    // The audio adds the same amount to every point, so it shifts the curve along the size axis
    // without changing its shape: 2500000 bytes of video with 500000 of audio give 3000.000.
    std::snprintf(line, sizeof line, "%.3f,%.4f\n",
                  double(point.videoBytes + report.audioBytes) / 1000.0, point.value);
    text += line;
  }
  return text;
}

}  // namespace zembrel::cli
