// The size fit and the quality target against the exact optimum, found by a
// knapsack over every total size, on random sets of intervals.

#include "oracle/quality_fits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>

namespace zembrel {
namespace {

// Sizes run from 100 to 6000 bytes, or 1 to 60 table steps. ExactByBytes divides by this value, so
// a size that is not a multiple would be rounded down and spoil the reference result.
constexpr int64_t kUnit = 100;  // bytes are multiples of it, so the knapsack stays small

struct RandomSet {
  std::vector<FitInterval> intervals;
  double frames = 0;  // quality is a sum of frame PSNRs; mean PSNR = quality / frames
};

// Builds one random set. The generator is passed by reference so that successive trials continue
// the same sequence and get different sets.
RandomSet MakeSet(std::mt19937& random, int count, bool constrained) {
  RandomSet set;
  std::uniform_int_distribution<int> units(1, 60), length(5, 60);
  std::uniform_real_distribution<double> psnr(28, 46);
  std::bernoulli_distribution coin(0.2);
  for (int i = 0; i < count; ++i) {
    FitInterval interval;
    int frames = length(random);
    set.frames += frames;
    for (FitOption& option : interval.options) {
      option.bytes = units(random) * kUnit;
      // Quality is the mean PSNR times the frame count, so long intervals weigh more, and dividing
      // a total by `frames` gives a mean again.
      option.quality = psnr(random) * frames;
    }
    // At most one of the two options is ruled out, so each interval keeps a usable one and a valid
    // mix exists for every set.
    if (constrained && coin(random)) interval.allowed[coin(random) ? 1 : 0] = false;
    set.intervals.push_back(interval);
  }
  return set;
}

// best[w]: the highest quality of a mix of exactly w units; -inf when none.
std::vector<double> ExactByBytes(const std::vector<FitInterval>& intervals) {
  const double none = -std::numeric_limits<double>::infinity();
  std::vector<double> best(1, 0.0);
  for (const FitInterval& interval : intervals) {
    // The largest option takes 60 units, so the highest index reached is best.size() - 1 + 60, the
    // last one in this table. Raising the upper bound in MakeSet means raising this number too.
    std::vector<double> next(best.size() + 60, none);
    for (size_t w = 0; w < best.size(); ++w) {
      if (best[w] == none) continue;
      for (int o = 0; o < 2; ++o) {
        if (!interval.allowed[o]) continue;
        size_t to = w + size_t(interval.options[o].bytes / kUnit);
        next[to] = std::max(next[to], best[w] + interval.options[o].quality);
      }
    }
    // Results go to a separate table so that an interval contributes exactly one option; updating
    // `best` in place could add the same interval twice.
    best.swap(next);
  }
  return best;
}

// Recomputes the totals from the choices, so a fit can't pass on reported numbers that don't match
// its mix. The size check comes first because the loop indexes `choice` by interval.
void ExpectConsistent(const std::vector<FitInterval>& intervals, const FitResult& fit) {
  ASSERT_EQ(fit.choice.size(), intervals.size());
  int64_t bytes = 0;
  double quality = 0;
  for (size_t i = 0; i < intervals.size(); ++i) {
    ASSERT_TRUE(intervals[i].allowed[fit.choice[i]]) << "interval " << i;
    bytes += intervals[i].options[fit.choice[i]].bytes;
    quality += intervals[i].options[fit.choice[i]].quality;
  }
  EXPECT_EQ(fit.bytes, bytes);
  // The qualities are sums of doubles that may have been added in another order, hence a
  // tolerance, while the byte totals are integers and must match exactly.
  EXPECT_NEAR(fit.quality, quality, 1e-6);
}

struct SetSize {
  int intervals;
  bool constrained;
};

class FitsAgainstKnapsack : public testing::TestWithParam<SetSize> {};

TEST_P(FitsAgainstKnapsack, SizeFitStaysUnderTheLimitAndNearTheOptimum) {
  // The fixed seed makes a failing trial repeatable.
  std::mt19937 random(1234 + GetParam().intervals);
  for (int trial = 0; trial < 40; ++trial) {
    RandomSet set = MakeSet(random, GetParam().intervals, GetParam().constrained);
    std::vector<double> exact = ExactByBytes(set.intervals);
    // Finds the lowest reachable size in units. The loop ends because every interval has an
    // allowed option. Limits are drawn from here upward, which is why `met` must be true below.
    int64_t smallest = 0;
    while (exact[size_t(smallest)] == -std::numeric_limits<double>::infinity()) ++smallest;
    std::uniform_int_distribution<int64_t> limits(smallest, int64_t(exact.size()) + 5);
    int64_t limitUnits = limits(random);
    double optimum = -std::numeric_limits<double>::infinity();
    // A table entry stands for one exact size, so the optimum under a limit is the maximum over
    // all entries up to it. The second condition is needed because the limit may lie beyond the
    // table's end.
    for (int64_t w = 0; w <= limitUnits && w < int64_t(exact.size()); ++w)
      optimum = std::max(optimum, exact[size_t(w)]);

    FitResult fit = FitToSize(set.intervals, limitUnits * kUnit);
    ExpectConsistent(set.intervals, fit);
    EXPECT_TRUE(fit.met);
    EXPECT_LE(fit.bytes, limitUnits * kUnit);
    // The allowed gap is 0.1 in mean PSNR per frame, not in summed quality, so it means the same
    // for short and long sets.
    EXPECT_LE(optimum / set.frames - fit.quality / set.frames, 0.1) << "trial " << trial;
  }
}

TEST_P(FitsAgainstKnapsack, QualityTargetIsMetWithinOnePercentOfTheSmallestMix) {
  std::mt19937 random(99 + GetParam().intervals);
  for (int trial = 0; trial < 40; ++trial) {
    RandomSet set = MakeSet(random, GetParam().intervals, GetParam().constrained);
    std::vector<double> exact = ExactByBytes(set.intervals);
    double top = *std::max_element(exact.begin(), exact.end());
    // A small set may have a best mean below 30, and then `top` replaces the lower bound to keep
    // the range valid. No target exceeds `top`, so each can be met.
    std::uniform_real_distribution<double> targets(std::min(30 * set.frames, top), top);
    double target = targets(random);
    int64_t smallest = -1;
    // Scanning upward makes the first hit the smallest sufficient size; -1 means not found yet and
    // also keeps the loop running.
    for (size_t w = 0; w < exact.size() && smallest < 0; ++w)
      if (exact[w] >= target) smallest = int64_t(w) * kUnit;

    FitResult fit = FitToQuality(set.intervals, target);
    ExpectConsistent(set.intervals, fit);
    EXPECT_TRUE(fit.met);
    EXPECT_GE(fit.quality, target - 1e-9);
    EXPECT_LE(double(fit.bytes), 1.01 * double(smallest)) << "trial " << trial;
  }
}

// The sets range from a single interval, with at most two mixes, to 200, where the exact table
// grows to 200 * 60 + 1 = 12001 entries.
INSTANTIATE_TEST_SUITE_P(RandomSets, FitsAgainstKnapsack,
                         testing::Values(SetSize{1, false}, SetSize{4, false}, SetSize{12, false},
                                         SetSize{30, false}, SetSize{80, false},
                                         SetSize{200, false}, SetSize{30, true},
                                         SetSize{120, true}));

// Option 0 is the low encoding and option 1 the fast one. `allowed` is left at its default, and
// the tests below expect both to be selectable.
FitInterval Interval(int64_t lowBytes, double lowQuality, int64_t fastBytes, double fastQuality) {
  FitInterval interval;
  interval.options[0] = {lowBytes, lowQuality};
  interval.options[1] = {fastBytes, fastQuality};
  return interval;
}

TEST(SizeFit, LimitsOutsideTheRangeGiveTheEnds) {
  std::vector<FitInterval> intervals = {Interval(100, 30, 300, 40), Interval(500, 35, 200, 33),
                                        Interval(400, 50, 100, 45)};
  // The smallest mix is 100 + 200 + 100 = 400 bytes, so a limit of 0 can't be met; the fit then
  // reports that and still returns this mix.
  FitResult smallest = FitToSize(intervals, 0);
  EXPECT_FALSE(smallest.met);
  EXPECT_EQ(smallest.choice, (std::vector<int>{0, 1, 1}));
  FitResult best = FitToSize(intervals, 1 << 20);
  EXPECT_TRUE(best.met);
  EXPECT_EQ(best.choice, (std::vector<int>{1, 0, 0}));
  // The best mix reaches 40 + 35 + 50 = 125, so a target of 1000 is out of reach and the best mix
  // is returned with `met` false.
  FitResult unreachable = FitToQuality(intervals, 1000);
  EXPECT_FALSE(unreachable.met);
  EXPECT_EQ(unreachable.choice, best.choice);
}

// An interval whose smaller encoding is also the better one never takes the
// other, whatever the limit; nor does an interval whose bigger one is worse.
TEST(SizeFit, SmallerAndBetterIsAlwaysTaken) {
  std::vector<FitInterval> intervals = {Interval(100, 40, 300, 30), Interval(300, 30, 100, 40),
                                        Interval(200, 30, 400, 35)};
  // The smallest mix takes 100 + 100 + 200 = 400 bytes. The limits cover below it, exactly on it,
  // room too small for the third interval's extra 200 bytes, exactly enough at 600, and plenty.
  for (int64_t limit : {0, 400, 450, 500, 600, 10000}) {
    FitResult fit = FitToSize(intervals, limit);
    EXPECT_EQ(fit.choice[0], 0) << limit;
    EXPECT_EQ(fit.choice[1], 1) << limit;
  }
  EXPECT_EQ(FitToSize(intervals, 399).choice[2], 0);
  // At 600 the larger option fits with nothing to spare, so the limit is inclusive.
  EXPECT_EQ(FitToSize(intervals, 600).choice[2], 1);
}

TEST(SizeQualityCurve, RunsFromTheSmallestToTheBestMixOneStepAtATime) {
  std::vector<FitInterval> intervals = {Interval(100, 30, 300, 40), Interval(500, 35, 200, 33),
                                        Interval(400, 50, 100, 45), Interval(100, 10, 200, 30)};
  std::vector<CurvePoint> curve = SizeQualityCurve(intervals);
  // Four intervals with one upgrade each give the starting mix plus four steps: 500, 600, 800,
  // 1100 and 1400 bytes. Upgrades come in falling order of quality gained per byte: 20, 5, about
  // 1.7 and about 0.7 per 100 bytes.
  ASSERT_EQ(curve.size(), 5u);
  EXPECT_EQ(curve.front().bytes, 100 + 200 + 100 + 100);
  EXPECT_EQ(curve[1].bytes, 600);  // 20 per 100 bytes first
  EXPECT_DOUBLE_EQ(curve[1].quality, 30 + 33 + 45 + 30);
  EXPECT_EQ(curve.back().bytes, 300 + 500 + 400 + 200);
  for (size_t k = 1; k < curve.size(); ++k) {
    EXPECT_GT(curve[k].bytes, curve[k - 1].bytes);
    EXPECT_GT(curve[k].quality, curve[k - 1].quality);
  }
}

}  // namespace
}  // namespace zembrel
