#pragma once

// Choosing per interval between two encodings for the best final of a size, or
// the smallest final of a quality: pure functions over each interval's two
// options (bytes, and a quality that adds up over intervals, higher better).
//
// Both start from every interval's smaller option and weigh the step to the
// other one, when it is better, by the quality it gains per byte it costs
// (equal slope): steps are taken steepest first while they fit, then any later
// one that still fits fills the room left; last, the steps nearest the point
// where taking stopped are chosen exactly among themselves. Near the exact
// optimum of the knapsack the choice is, on sets of any size, in time n log n.

#include <cstdint>
#include <vector>

namespace zembrel {

struct FitOption {
  int64_t bytes = 0;
  double quality = 0;
};

struct FitInterval {
  FitOption options[2];            // 0 LOW, 1 FAST
  bool allowed[2] = {true, true};  // an option ruled out by a constraint
};

struct FitResult {
  std::vector<int> choice;  // per interval: 0 LOW, 1 FAST
  bool met = true;          // false: no mix meets the limit or the target
  int64_t bytes = 0;
  double quality = 0;
};

// The highest total quality whose bytes are at most `limitBytes`; when even
// the smallest mix is larger, that mix, not met.
FitResult FitToSize(const std::vector<FitInterval>& intervals, int64_t limitBytes);

// The fewest bytes whose total quality is at least `target`; when even the
// best mix falls short, that mix, not met.
FitResult FitToQuality(const std::vector<FitInterval>& intervals, double target);

struct CurvePoint {
  int64_t bytes = 0;
  double quality = 0;
};

// The sizes and qualities the equal-slope order passes through, from the
// smallest mix to the best one, one point per step (the first point is the
// smallest mix).
std::vector<CurvePoint> SizeQualityCurve(const std::vector<FitInterval>& intervals);

}  // namespace zembrel
