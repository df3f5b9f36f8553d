#pragma once

// What the ladder path of `oracle` prints: the chosen intervals as text, or
// as JSON with every movie's values per interval, the reason of each choice
// and the totals; and the ladder's size-quality curve as CSV.

#include <optional>
#include <string>
#include <vector>

#include "oracle/ladder_decision.h"

namespace zembrel::cli {

struct LadderReport {
  const std::vector<std::string>* movies = nullptr;  // the files, in the user's order
  const LadderMeasurement* measurement = nullptr;
  LadderMetric metric = LadderMetric::kPsnr;
  const LadderGoal* goal = nullptr;
  const LadderDecision* decision = nullptr;
  int64_t audioBytes = 0;  // of the first movie, which every final of the ladder carries
};

// One line per run of intervals of one movie: start, end, movie number and
// file, tab-separated; then the estimated size and the whole-movie PSNR.
std::string LadderResultText(const LadderReport& report);
std::string LadderResultJson(const LadderReport& report);
// "kbytes,<metric>" and one line per point, smallest mix first.
std::string LadderCurveCsv(const LadderReport& report, std::optional<double> minPsnr);

}  // namespace zembrel::cli
