#pragma once

// What the window's chart of a decision shows, gathered from the oracle's
// records or from a metrics file: per interval both encodings' mean PSNR and
// video bytes and the chosen one, and the size-quality curve of the
// equal-slope fit with the LOW-only, FAST-only and current mixes.

#include <optional>
#include <string>
#include <vector>

#include "oracle/metrics_file.h"

namespace zembrel {

class CAVIFile;

struct ChartInterval {
  int start = 0;
  int end = 0;
  double psnr[2] = {};    // LOW, FAST: mean over the interval
  double kbytes[2] = {};  // video
  int chosen = -1;        // 0 LOW, 1 FAST, -1 none
};

struct ChartPoint {
  double kbytes = 0;
  double psnr = 0;
};

struct ChartData {
  std::vector<ChartInterval> intervals;
  std::vector<ChartPoint> curve;  // smallest mix first
  ChartPoint lowOnly, fastOnly;
  std::optional<ChartPoint> current;  // when every interval has a choice
};

// `chosen` per record: 0 LOW, 1 FAST, -1 none.
ChartData MakeChartData(const std::vector<MetricsRecord>& records, const std::vector<int>& chosen);

// The metrics file beside `oracleFile`, when it belongs to these movies and
// their intervals (the ORIGINAL is compared when it is open).
std::optional<std::vector<MetricsRecord>> LoadMetricsFor(CAVIFile& low, CAVIFile& fast,
                                                         CAVIFile& original,
                                                         const std::string& oracleFile);

}  // namespace zembrel
