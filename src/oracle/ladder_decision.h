#pragma once

// The choice of one movie per interval of a measured ladder, by a metric the
// user names, for a size limit or a quality target, with an optional floor;
// and what the chosen mix comes to.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "oracle/ladder_choice.h"
#include "oracle/ladder_values.h"

namespace zembrel {

// What the choice weighs: the PSNR of the whole movie (its total squared
// error, the default), the mean of the frames' PSNR, SSIM, or the sum of
// absolute differences.
enum class LadderMetric { kPsnr, kPsnrMean, kSsim, kSad };

std::optional<LadderMetric> LadderMetricFromName(const std::string& name);
const char* LadderMetricName(LadderMetric metric);

struct LadderGoal {
  std::optional<int64_t> maxVideoBytes;  // the limit, or
  std::optional<double> targetPsnr;      // the target: whole-movie PSNR, or the mean by kPsnrMean
  std::optional<double> minPsnr;         // no frame below it where some movie keeps every frame so
};

struct LadderTotals {
  int64_t videoBytes = 0;
  int frames = 0;          // compared
  double psnr = kMaxPsnr;  // of the whole movie
  double meanPsnr = kMaxPsnr;
  double minPsnr = kMaxPsnr;
  double ssimMean = 1;
  int64_t sad = 0;
};

struct LadderDecision {
  std::vector<int> movie;     // per interval
  std::vector<bool> floored;  // per interval: the floor ruled some movie out
  bool met = true;            // false: the limit or the target is out of reach
  bool floorKept = true;      // false: the floor did not fit in the limit and was let go
  LadderTotals totals;
};

// Each interval's options by the metric; with a floor, the movies that keep
// it are the only ones allowed where there are any.
std::vector<LadderChoiceInterval> LadderChoiceIntervals(const LadderMeasurement& measurement,
                                                        LadderMetric metric,
                                                        std::optional<double> minPsnr);

// `goal` has a limit or a target (a target only for the PSNR metrics). The
// limit is never passed: where the floor does not fit in it, the choice is
// made without the floor.
LadderDecision DecideLadder(const LadderMeasurement& measurement, LadderMetric metric,
                            const LadderGoal& goal);

LadderTotals TotalsOf(const LadderMeasurement& measurement, const std::vector<int>& movie);

// Consecutive intervals of one movie as one.
std::vector<ChosenInterval> ChosenIntervals(const LadderMeasurement& measurement,
                                            const std::vector<int>& movie);

// The size-quality curve the equal-slope order passes through, in video bytes
// and the metric's own unit (dB, SSIM, or the sum of absolute differences).
struct LadderCurveValue {
  int64_t videoBytes = 0;
  double value = 0;
};
std::vector<LadderCurveValue> LadderSizeQuality(const LadderMeasurement& measurement,
                                                LadderMetric metric, std::optional<double> minPsnr);

}  // namespace zembrel
