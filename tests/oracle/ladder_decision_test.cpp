// The ladder's choice by each metric, for a limit or a target, with a floor:
// what the totals of the chosen mix come to against the goal.

#include "oracle/ladder_decision.h"

#include <gtest/gtest.h>

#include <random>

namespace zembrel {
namespace {

constexpr int64_t kPixels = 96 * 64;

// Intervals of 10 to 40 frames; movie m is coarser the higher m: fewer bytes,
// more squared error, lower PSNR and SSIM, more SAD; each interval's finest
// movie keeps its frames at 40 dB or more, the others fall below.
LadderMeasurement MakeMeasurement(unsigned seed, int intervals, int movies) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> length(10, 40);
  std::uniform_real_distribution<double> psnr(33, 46), step(0.5, 3);
  LadderMeasurement measurement;
  measurement.lumaPixels = kPixels;
  int start = 0;
  for (int k = 0; k < intervals; ++k) {
    LadderIntervalValues interval;
    interval.start = start;
    interval.frames = length(random);
    interval.end = start += interval.frames;
    double top = psnr(random);
    int64_t bytes = 40000;
    for (int m = 0; m < movies; ++m) {
      double p = top - m * step(random);
      LadderMovieValues v;
      v.bytes = bytes;
      bytes = bytes * 3 / 4;
      v.psnrSum = p * interval.frames;
      v.psnrMin = m == 0 ? std::max(40.0, p - 1) : std::min(39.0, p - 2);
      v.ssimSum = (1 - 0.002 * (50 - p)) * interval.frames;
      v.squares = uint64_t(SquaresForPsnr(p, interval.frames, kPixels));
      v.sad = int64_t(v.squares / 3);
      interval.movies.push_back(v);
    }
    measurement.intervals.push_back(interval);
  }
  return measurement;
}

struct GoalCase {
  const char* metric;
  bool target;  // else a limit at half way between the smallest and the largest mix
  bool floor;
};

class LadderDecisionGoal : public testing::TestWithParam<GoalCase> {};

TEST_P(LadderDecisionGoal, TheChosenMixMeetsItsGoalAndKeepsTheFloor) {
  GoalCase c = GetParam();
  LadderMetric metric = *LadderMetricFromName(c.metric);
  EXPECT_STREQ(LadderMetricName(metric), c.metric);
  LadderMeasurement m = MakeMeasurement(3, 40, 6);
  LadderTotals finest = TotalsOf(m, std::vector<int>(40, 0));
  LadderTotals coarsest = TotalsOf(m, std::vector<int>(40, 5));
  LadderGoal goal;
  if (c.floor) goal.minPsnr = 40;
  double target = 0;
  if (c.target) {
    bool mean = metric == LadderMetric::kPsnrMean;
    target = mean ? (finest.meanPsnr + coarsest.meanPsnr) / 2 : (finest.psnr + coarsest.psnr) / 2;
    goal.targetPsnr = target;
  } else {
    goal.maxVideoBytes = (finest.videoBytes + coarsest.videoBytes) / 2;
  }
  LadderDecision decision = DecideLadder(m, metric, goal);
  ASSERT_EQ(decision.movie.size(), 40u);
  EXPECT_TRUE(decision.met);
  const LadderTotals& t = decision.totals;
  if (c.target) {
    EXPECT_GE(metric == LadderMetric::kPsnrMean ? t.meanPsnr : t.psnr, target);
    // Only the finest keeps 40 dB: with the floor every interval takes it.
    if (c.floor) {
      EXPECT_EQ(decision.movie, std::vector<int>(40, 0));
    } else {
      EXPECT_LT(t.videoBytes, finest.videoBytes);
    }
    EXPECT_TRUE(decision.floorKept);
  } else {
    // The limit is never passed: a floor that does not fit is let go.
    EXPECT_LE(t.videoBytes, *goal.maxVideoBytes);
    EXPECT_GT(t.videoBytes, coarsest.videoBytes);
    EXPECT_EQ(decision.floorKept, !c.floor);
  }
  for (size_t k = 0; k < 40; ++k) EXPECT_EQ(decision.floored[k], c.floor && decision.floorKept);
  EXPECT_EQ(t.frames, m.intervals.back().end);
}

INSTANTIATE_TEST_SUITE_P(
    Metrics, LadderDecisionGoal,
    testing::Values(GoalCase{"psnr", false, false}, GoalCase{"psnr", true, false},
                    GoalCase{"psnr-mean", false, false}, GoalCase{"psnr-mean", true, false},
                    GoalCase{"ssim", false, false}, GoalCase{"sad", false, false},
                    GoalCase{"psnr", true, true}, GoalCase{"sad", false, true}));

TEST(LadderDecision, ConsecutiveIntervalsOfOneMovieAreOneRow) {
  LadderMeasurement m = MakeMeasurement(5, 5, 3);
  std::vector<ChosenInterval> rows = ChosenIntervals(m, {1, 1, 0, 2, 2});
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].start, 0);
  EXPECT_EQ(rows[0].end, m.intervals[1].end);
  EXPECT_EQ(rows[1].movie, 0);
  EXPECT_EQ(rows[2].end, m.intervals[4].end);
  EXPECT_EQ(rows[2].movie, 2);
}

TEST(LadderDecision, TheCurveEndsAtTheFinestMixInTheMetricsUnit) {
  LadderMeasurement m = MakeMeasurement(7, 20, 5);
  LadderTotals finest = TotalsOf(m, std::vector<int>(20, 0));
  std::vector<LadderCurveValue> curve = LadderSizeQuality(m, LadderMetric::kPsnr, std::nullopt);
  ASSERT_GE(curve.size(), 2u);
  EXPECT_NEAR(curve.back().value, finest.psnr, 1e-9);
  EXPECT_EQ(curve.back().videoBytes, finest.videoBytes);
  curve = LadderSizeQuality(m, LadderMetric::kPsnrMean, std::nullopt);
  EXPECT_NEAR(curve.back().value, finest.meanPsnr, 1e-9);
}

}  // namespace
}  // namespace zembrel
