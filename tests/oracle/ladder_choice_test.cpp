// The choice among K encodings against the exact optimum over whole intervals,
// found by a knapsack over every total size, on random sets of intervals that
// look like a ladder of quantizers (fewer bytes, more squared error).

#include "oracle/ladder_choice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace zembrel {
namespace {

constexpr int64_t kUnit = 100;  // bytes are multiples of it, so the knapsack stays small
// Sample count of one picture, 96 x 64 = 6144. Every conversion between squared error and dB here
// multiplies it by the number of frames.
constexpr double kPixels = 96.0 * 64.0;

// The intervals of one random case, with the sum of their frames. Whole-set PSNR needs that sum,
// and the intervals themselves do not carry it.
struct RandomLadder {
  std::vector<LadderChoiceInterval> intervals;
  double frames = 0;
};

// Distortion is a sum of squared errors; the whole set's PSNR is over all frames.
double Psnr(double distortion, double frames) {
  // Distortion divided by kPixels * frames is the mean squared error, so a mean of 1 gives 10 *
  // log10(65025), about 48.13 dB. Distortion must be above zero.
  return 10 * std::log10(255.0 * 255.0 * kPixels * frames / distortion);
}

// Inverse of Psnr for the same frame count, up to rounding. It turns a dB target into the
// squared-error budget that ChooseForDistortion takes.
double DistortionFor(double psnr, double frames) {
  return 255.0 * 255.0 * kPixels * frames / std::pow(10.0, psnr / 10);
}

RandomLadder MakeLadder(std::mt19937& random, int count, int movies, bool floored) {
  RandomLadder set;
  std::uniform_int_distribution<int> length(5, 60), units(1, 12);
  std::uniform_real_distribution<double> bottom(24, 34), drop(0.4, 2.5), noise(-0.6, 0.6);
  std::bernoulli_distribution coin(0.25);
  for (int i = 0; i < count; ++i) {
    LadderChoiceInterval interval;
    int frames = length(random);
    set.frames += frames;
    int64_t bytes = 0;
    double psnr = bottom(random);
    std::vector<LadderOption> rising;
    for (int m = 0; m < movies; ++m) {
      // At least one unit is added each time, so no two options of an interval have equal bytes
      // and none is free.
      bytes += units(random) * kUnit;
      rising.push_back({bytes, DistortionFor(psnr + noise(random), frames), true});
      psnr += drop(random);
    }
    // The finest quantizer first, as a ladder lists its rungs.
    interval.options.assign(rising.rbegin(), rising.rend());
    // About a quarter of the intervals get a floor, and there each option stays allowed with a
    // chance of one in four. All of them may end up ruled out, which Usable covers.
    if (floored && coin(random)) {
      for (LadderOption& option : interval.options) option.allowed = coin(random);
    }
    set.intervals.push_back(interval);
  }
  return set;
}

// An interval whose options are all ruled out falls back to having every one usable, so a mix
// always exists.
bool Usable(const LadderChoiceInterval& interval, size_t o) {
  bool any = false;
  for (const LadderOption& option : interval.options) any = any || option.allowed;
  return !any || interval.options[o].allowed;
}

// best[w]: the least distortion of a mix of exactly w units; +inf when none.
std::vector<double> ExactByBytes(const std::vector<LadderChoiceInterval>& intervals) {
  const double none = std::numeric_limits<double>::infinity();
  // Before the first interval there is one mix: zero units with zero distortion.
  std::vector<double> best(1, 0.0);
  for (const LadderChoiceInterval& interval : intervals) {
    size_t widest = 0;
    for (const LadderOption& option : interval.options)
      widest = std::max(widest, size_t(option.bytes / kUnit));
    // The largest index written below is best.size() - 1 + widest, which just fits. Starting from
    // +inf instead of a copy of best forces exactly one option to be taken from each interval.
    std::vector<double> next(best.size() + widest, none);
    for (size_t w = 0; w < best.size(); ++w) {
      if (best[w] == none) continue;
      for (size_t o = 0; o < interval.options.size(); ++o) {
        if (!Usable(interval, o)) continue;
        size_t to = w + size_t(interval.options[o].bytes / kUnit);
        next[to] = std::min(next[to], best[w] + interval.options[o].distortion);
      }
    }
    best.swap(next);
  }
  // At most w units.
  for (size_t w = 1; w < best.size(); ++w) best[w] = std::min(best[w], best[w - 1]);
  return best;
}

void ExpectConsistent(const std::vector<LadderChoiceInterval>& intervals,
                      const LadderChoice& choice) {
  ASSERT_EQ(choice.movie.size(), intervals.size());
  int64_t bytes = 0;
  double distortion = 0;
  for (size_t i = 0; i < intervals.size(); ++i) {
    // A negative index must stop here, as the casts to size_t below would turn it into a huge one.
    ASSERT_GE(choice.movie[i], 0);
    EXPECT_TRUE(Usable(intervals[i], size_t(choice.movie[i]))) << "the floor is kept";
    bytes += intervals[i].options[size_t(choice.movie[i])].bytes;
    distortion += intervals[i].options[size_t(choice.movie[i])].distortion;
  }
  EXPECT_EQ(choice.bytes, bytes);
  EXPECT_DOUBLE_EQ(choice.distortion, distortion);
}

struct RandomCase {
  unsigned seed;
  int intervals;
  int movies;
  bool floored;
};

class LadderChoiceAgainstExact : public testing::TestWithParam<RandomCase> {};

TEST_P(LadderChoiceAgainstExact, SizeLimitIsNeverPassedAndTheChoiceIsNearTheOptimum) {
  RandomCase c = GetParam();
  std::mt19937 random(c.seed);
  RandomLadder set = MakeLadder(random, c.intervals, c.movies, c.floored);
  std::vector<double> exact = ExactByBytes(set.intervals);
  double worst = 0;
  for (int k = 0; k <= 20; ++k) {
    size_t units = exact.size() * size_t(k) / 20;
    // The extra 0, 37 or 74 bytes stay below one unit, so limits off the unit grid are tried while
    // limit / kUnit still finds the same table entry. At k = 20 units equals exact.size(), hence
    // the clamp to the last entry.
    int64_t limit = int64_t(std::min(units, exact.size() - 1)) * kUnit + (k % 3) * 37;
    LadderChoice choice = ChooseForSize(set.intervals, limit);
    ExpectConsistent(set.intervals, choice);
    double optimum = exact[size_t(std::min<int64_t>(limit / kUnit, int64_t(exact.size()) - 1))];
    // Reached at k = 0 in every case: the limit is 0 and each option costs at least one unit.
    if (optimum == std::numeric_limits<double>::infinity()) {
      EXPECT_FALSE(choice.met) << "no mix fits " << limit;
      continue;
    }
    ASSERT_TRUE(choice.met) << limit;
    EXPECT_LE(choice.bytes, limit);
    double below = Psnr(optimum, set.frames) - Psnr(choice.distortion, set.frames);
    // A real choice cannot beat the exact table, so only rounding may push the difference below
    // zero.
    EXPECT_GE(below, -1e-9) << "better than the optimum at " << limit;
    worst = std::max(worst, below);
  }
  EXPECT_LE(worst, 0.05);
}

TEST_P(LadderChoiceAgainstExact, TargetIsReachedWithHardlyMoreBytesThanTheOptimum) {
  RandomCase c = GetParam();
  std::mt19937 random(c.seed + 1000);
  RandomLadder set = MakeLadder(random, c.intervals, c.movies, c.floored);
  std::vector<double> exact = ExactByBytes(set.intervals);
  size_t smallest = 0;
  while (exact[smallest] == std::numeric_limits<double>::infinity()) ++smallest;
  double lowest = Psnr(exact[smallest], set.frames);
  // The small step down keeps rounding in the dB conversions from asking for less distortion than
  // any mix has.
  double highest = Psnr(exact.back(), set.frames) - 1e-9;
  for (int k = 0; k <= 10; ++k) {
    double target = lowest + (highest - lowest) * k / 10.0;
    double maxDistortion = DistortionFor(target, set.frames);
    LadderChoice choice = ChooseForDistortion(set.intervals, maxDistortion);
    ExpectConsistent(set.intervals, choice);
    ASSERT_TRUE(choice.met) << target;
    EXPECT_LE(choice.distortion, maxDistortion);
    size_t fewest = 0;
    while (exact[fewest] > maxDistortion) ++fewest;
    // Exact division, since every option's bytes are a multiple of kUnit.
    size_t spent = size_t(choice.bytes / kUnit);
    ASSERT_GE(spent, fewest) << "fewer bytes than the optimum";
    // What the bytes spent beyond the optimum's would buy at most.
    EXPECT_LE(Psnr(exact[spent], set.frames) - Psnr(exact[fewest], set.frames), 0.05) << target;
  }
  // Out of reach: the least distorted mix, not met.
  LadderChoice out = ChooseForDistortion(set.intervals, exact.back() * 0.5);
  EXPECT_FALSE(out.met);
  EXPECT_DOUBLE_EQ(out.distortion, exact.back());
}

INSTANTIATE_TEST_SUITE_P(Seeds, LadderChoiceAgainstExact,
                         testing::Values(RandomCase{1, 3, 2, false}, RandomCase{2, 8, 4, false},
                                         RandomCase{3, 25, 8, false}, RandomCase{4, 60, 5, true},
                                         RandomCase{5, 120, 8, false}, RandomCase{6, 40, 12, true},
                                         RandomCase{7, 200, 3, true}));

// At 200 bytes the chord from (100, 10) to (300, 4) stands at 7, under the option's 9. At 400 the
// chord from (300, 4) to (500, 1) stands at 2.5, under 3.5. The ruled-out option at 250 would
// otherwise be on the hull.
TEST(LadderChoice, HullKeepsOnlyPointsBelowTheChordsFewestBytesFirst) {
  std::vector<LadderOption> options = {
      {100, 10, true},  {300, 4, true}, {200, 9, true},  // 200 lies above the chord 100..300
      {400, 3.5, true}, {500, 1, true}, {600, 1, true},  // 600: more bytes, no gain
      {250, 2, false}};                                  // ruled out
  EXPECT_EQ(LowerHull(options), (std::vector<int>{0, 1, 4}));
  // Without the 100-byte option the hull starts at 200, the smallest still allowed. The 300-byte
  // option stays, since its 4 is below the 6.33 of the chord from 200 to 500.
  options[0].allowed = false;
  EXPECT_EQ(LowerHull(options), (std::vector<int>{2, 1, 4}));
}

TEST(LadderChoice, SmallestMixTooLargeIsTakenAndNotMet) {
  std::vector<LadderChoiceInterval> intervals(3, {{{500, 1, true}, {200, 5, true}}});
  // The smallest mix is 3 * 200 = 600 bytes, one more than the limit.
  LadderChoice choice = ChooseForSize(intervals, 599);
  EXPECT_FALSE(choice.met);
  EXPECT_EQ(choice.bytes, 600);
  EXPECT_EQ(choice.movie, (std::vector<int>{1, 1, 1}));
}

TEST(LadderChoice, CurveRunsFromTheSmallestToTheLeastDistortedMix) {
  std::mt19937 random(9);
  RandomLadder set = MakeLadder(random, 30, 6, false);
  std::vector<LadderCurvePoint> curve = LadderCurve(set.intervals);
  ASSERT_GE(curve.size(), 2u);
  // Both comparisons are strict, so a repeated point or one that spends bytes without gain fails.
  for (size_t k = 1; k < curve.size(); ++k) {
    EXPECT_GT(curve[k].bytes, curve[k - 1].bytes);
    EXPECT_LT(curve[k].distortion, curve[k - 1].distortion);
  }
  std::vector<double> exact = ExactByBytes(set.intervals);
  // The tolerance is relative because rounding grows with the size of the sum.
  EXPECT_NEAR(curve.back().distortion, exact.back(), exact.back() * 1e-12);
}

}  // namespace
}  // namespace zembrel
