#pragma once

// What the window's chart of a ladder project shows, gathered from the
// ladder's metrics file: per interval every movie's PSNR and video bytes and
// the movie the project's row names, and the ladder's size-quality curve of
// the equal-slope order with the current mix.

#include <optional>
#include <string>
#include <vector>

#include "oracle/chart_data.h"
#include "oracle/ladder_values.h"

namespace zembrel {

class CAVIFile;

struct LadderChartInterval {
  int start = 0;
  int end = 0;
  std::vector<double> psnr;    // per movie: the interval's PSNR from its squared errors
  std::vector<double> kbytes;  // per movie: video
  int chosen = -1;             // the movie of the row there; -1 for none
};

struct LadderChartData {
  std::vector<LadderChartInterval> intervals;
  std::vector<ChartPoint> curve;      // smallest mix first
  std::optional<ChartPoint> current;  // when every interval has a movie
};

// `chosen` per interval of `measurement`: a movie, or -1 for none.
LadderChartData MakeLadderChartData(const LadderMeasurement& measurement,
                                    const std::vector<int>& chosen);

// The metrics file a ladder's measuring writes by default: the first movie's
// name up to its last "." and "_ladder.metrics".
std::string DefaultLadderMetricsFile(const std::string& firstMovie);

// The measurement in `path` when it was made from exactly `movies` and
// `original` for the intervals they share; none otherwise, and why in
// `why` when the file was there.
std::optional<LadderMeasurement> LoadLadderMetricsFor(const std::vector<CAVIFile*>& movies,
                                                      CAVIFile& original, const std::string& path,
                                                      std::string& why);

}  // namespace zembrel
