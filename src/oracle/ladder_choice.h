#pragma once

// Choosing per interval among K encodings of one movie: pure functions over
// each interval's options (bytes, and a distortion that adds up over
// intervals, lower better).
//
// Per interval only the options on the lower convex hull of (bytes,
// distortion) are steps worth taking in order: from the smallest option to
// the next hull point, and so on, each step less steep than the one before.
// All intervals' steps are taken steepest first while they fit (equal slope);
// last, the intervals whose steps lie nearest the point where taking stopped
// are chosen exactly among themselves, over all their options, hull or not.

#include <cstdint>
#include <vector>

namespace zembrel {

struct LadderOption {
  int64_t bytes = 0;
  double distortion = 0;
  bool allowed = true;  // false: ruled out by a constraint (the floor)
};

struct LadderChoiceInterval {
  std::vector<LadderOption> options;  // one per movie, in the movies' order
};

// One interval of the result: frames [start, end) from movie `movie` (0-based,
// in the order the movies were given).
struct ChosenInterval {
  int start = 0;
  int end = 0;
  int movie = 0;
};

struct LadderChoice {
  std::vector<int> movie;  // per interval, the option chosen
  bool met = true;         // false: no mix meets the limit or the target
  int64_t bytes = 0;
  double distortion = 0;
};

struct LadderCurvePoint {
  int64_t bytes = 0;
  double distortion = 0;
};

// The allowed options on the lower convex hull, fewest bytes first; of options
// of equal bytes only the least distorted counts. Empty when none is allowed.
std::vector<int> LowerHull(const std::vector<LadderOption>& options);

// The least total distortion whose bytes are at most `limitBytes`; when even
// the smallest mix is larger, that mix, not met.
LadderChoice ChooseForSize(const std::vector<LadderChoiceInterval>& intervals, int64_t limitBytes);

// The fewest bytes whose total distortion is at most `maxDistortion`; when
// even the least distorted mix is above it, that mix, not met.
LadderChoice ChooseForDistortion(const std::vector<LadderChoiceInterval>& intervals,
                                 double maxDistortion);

// The sizes and distortions the equal-slope order passes through, from the
// smallest mix to the least distorted one.
std::vector<LadderCurvePoint> LadderCurve(const std::vector<LadderChoiceInterval>& intervals);

}  // namespace zembrel
