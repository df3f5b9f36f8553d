/*
 * Turns a ladder's measurement into the figures its chart draws, and loads that measurement from a
 * metrics file. LoadLadderMetricsFor identifies the movies and hands back a measurement only when
 * the reader finds the file usable for them. MakeLadderChartData works from such a measurement and
 * the chosen movies alone, giving sizes in thousands of bytes.
 */
#include "oracle/ladder_chart_data.h"

#include "media/cavi_file.h"
#include "oracle/ladder_decision.h"
#include "oracle/ladder_measure.h"
#include "oracle/ladder_metrics_file.h"
#include "oracle/movie_identity.h"

namespace zembrel {

LadderChartData MakeLadderChartData(const LadderMeasurement& measurement,
                                    const std::vector<int>& chosen) {
  LadderChartData data;
  // Starts false for an empty measurement or a list of another length; one interval without a
  // valid movie clears it below.
  bool allChosen = !measurement.intervals.empty() && chosen.size() == measurement.intervals.size();
  auto pixels = double(measurement.lumaPixels);
  for (size_t k = 0; k < measurement.intervals.size(); ++k) {
    const LadderIntervalValues& values = measurement.intervals[k];
    LadderChartInterval interval;
    interval.start = values.start;
    interval.end = values.end;
    for (const LadderMovieValues& movie : values.movies) {
      interval.psnr.push_back(WholePsnr(double(movie.squares), values.frames, pixels));
      interval.kbytes.push_back(double(movie.bytes) * 0.001);
    }
    // Missing entries and indexes outside the movies become -1: with 3 movies, a 3 counts as none.
    int movie = k < chosen.size() ? chosen[k] : -1;
    interval.chosen = movie >= 0 && movie < int(values.movies.size()) ? movie : -1;
    if (interval.chosen < 0) allChosen = false;
    data.intervals.push_back(std::move(interval));
  }
  for (const LadderCurveValue& p : LadderSizeQuality(measurement, LadderMetric::kPsnr, {}))
    data.curve.push_back({double(p.videoBytes) * 0.001, p.value});
  // TotalsOf gets the list as passed in, so it is called only once every entry has proved valid.
  if (allChosen) {
    LadderTotals totals = TotalsOf(measurement, chosen);
    data.current = ChartPoint{double(totals.videoBytes) * 0.001, totals.psnr};
  }
  return data;
}

std::string DefaultLadderMetricsFile(const std::string& firstMovie) {
  // Without a dot rfind gives npos and substr keeps the whole name; "a.b.avi" gives
  // "a.b_ladder.metrics".
  return firstMovie.substr(0, firstMovie.rfind('.')) + "_ladder.metrics";
}

std::optional<LadderMeasurement> LoadLadderMetricsFor(const std::vector<CAVIFile*>& movies,
                                                      CAVIFile& original, const std::string& path,
                                                      std::string& why) {
  why.clear();
  // Returns before the file is read, leaving `why` empty.
  if (movies.size() < 2 || !original.IsOpen()) return std::nullopt;
  std::vector<MovieIdentity> identities;
  for (CAVIFile* movie : movies) identities.push_back(IdentifyMovie(*movie));
  LadderMetricsRead read =
      ReadLadderMetricsFile(path, identities, IdentifyMovie(original), LadderIntervals(movies));
  if (read.outcome == MetricsReading::kUsable) return std::move(read.measurement);
  if (read.outcome == MetricsReading::kDamaged) why = "is damaged";
  if (read.outcome == MetricsReading::kOtherMovies) why = "was measured from other movies";
  return std::nullopt;
}

}  // namespace zembrel
