/*
 * Picks one movie for each measured interval and reports what the mix comes to. Measured values
 * become a distortion that adds up over intervals, the choosers of ladder_choice weigh it against
 * the bytes, and the winning indexes are summed again from the measurement. A quality target is
 * turned into a distortion before choosing, and curve points are turned back into the metric's
 * unit afterwards, so the two conversions must stay inverse. A vector of chosen movies runs
 * parallel to the measurement's intervals.
 */
#include "oracle/ladder_decision.h"

#include <algorithm>

namespace zembrel {
namespace {

// Counts compared frames, which can be fewer than the intervals span when the original is shorter.
int TotalFrames(const LadderMeasurement& measurement) {
  int frames = 0;
  for (const LadderIntervalValues& interval : measurement.intervals) frames += interval.frames;
  return frames;
}

// Lower is better, and it adds up over intervals.
double Distortion(const LadderMovieValues& v, int frames, LadderMetric metric) {
  // Metrics that rise with quality become the shortfall from a perfect score: 10 frames with an
  // ssimSum of 9.5 give 0.5, which ValueOf turns back into 1 - 0.5 / 10 = 0.95.
  switch (metric) {
    case LadderMetric::kPsnr:
      return double(v.squares);
    case LadderMetric::kPsnrMean:
      return kMaxPsnr * frames - v.psnrSum;
    case LadderMetric::kSsim:
      return frames - v.ssimSum;
    case LadderMetric::kSad:
      return double(v.sad);
  }
  return 0;
}

// A distortion over `frames` frames in the metric's own unit.
double ValueOf(double distortion, double frames, double lumaPixels, LadderMetric metric) {
  switch (metric) {
    case LadderMetric::kPsnr:
      return WholePsnr(distortion, frames, lumaPixels);
    case LadderMetric::kPsnrMean:
      return frames > 0 ? kMaxPsnr - distortion / frames : kMaxPsnr;
    case LadderMetric::kSsim:
      return frames > 0 ? 1 - distortion / frames : 1;
    case LadderMetric::kSad:
      return distortion;
  }
  return 0;
}

// The budget covers the whole movie, so a poor interval can be made up for by better ones. Every
// metric but kPsnrMean is taken as squared error, hence a target needs one of the PSNR metrics.
double MaxDistortion(double target, double frames, double lumaPixels, LadderMetric metric) {
  if (metric == LadderMetric::kPsnrMean) return (kMaxPsnr - target) * frames;
  return SquaresForPsnr(target, frames, lumaPixels);
}

}  // namespace

std::optional<LadderMetric> LadderMetricFromName(const std::string& name) {
  // A new metric must join this list too, or its name will not be recognised.
  for (LadderMetric metric :
       {LadderMetric::kPsnr, LadderMetric::kPsnrMean, LadderMetric::kSsim, LadderMetric::kSad})
    if (name == LadderMetricName(metric)) return metric;
  return std::nullopt;
}

const char* LadderMetricName(LadderMetric metric) {
  switch (metric) {
    case LadderMetric::kPsnr:
      return "psnr";
    case LadderMetric::kPsnrMean:
      return "psnr-mean";
    case LadderMetric::kSsim:
      return "ssim";
    case LadderMetric::kSad:
      return "sad";
  }
  return "";
}

std::vector<LadderChoiceInterval> LadderChoiceIntervals(const LadderMeasurement& measurement,
                                                        LadderMetric metric,
                                                        std::optional<double> minPsnr) {
  std::vector<LadderChoiceInterval> intervals;
  intervals.reserve(measurement.intervals.size());
  for (const LadderIntervalValues& interval : measurement.intervals) {
    LadderChoiceInterval options;
    for (const LadderMovieValues& v : interval.movies) {
      // One frame below the floor rules the movie out for the interval: with a floor of 35, a
      // psnrMin of 34.9 fails and 35 passes. Without compared frames there is nothing to judge, so
      // every movie stays allowed.
      bool keepsFloor = !minPsnr || interval.frames == 0 || v.psnrMin >= *minPsnr;
      // Ruled-out movies are still added, since an option's position is its movie number.
      options.options.push_back({v.bytes, Distortion(v, interval.frames, metric), keepsFloor});
    }
    intervals.push_back(std::move(options));
  }
  return intervals;
}

LadderDecision DecideLadder(const LadderMeasurement& measurement, LadderMetric metric,
                            const LadderGoal& goal) {
  std::vector<LadderChoiceInterval> intervals =
      LadderChoiceIntervals(measurement, metric, goal.minPsnr);
  LadderChoice choice;
  // A target takes precedence over a limit; with neither, the limit is INT64_MAX.
  if (goal.targetPsnr) {
    choice =
        ChooseForDistortion(intervals, MaxDistortion(*goal.targetPsnr, TotalFrames(measurement),
                                                     double(measurement.lumaPixels), metric));
  } else {
    int64_t limit = goal.maxVideoBytes.value_or(INT64_MAX);
    choice = ChooseForSize(intervals, limit);
    // Only a size limit lets the floor go. The second call has no floor, so it cannot recurse
    // further, and its met tells whether the limit holds without one.
    if (!choice.met && goal.minPsnr) {
      LadderGoal unfloored = goal;
      unfloored.minPsnr.reset();
      LadderDecision decision = DecideLadder(measurement, metric, unfloored);
      decision.floorKept = false;
      return decision;
    }
  }
  LadderDecision decision;
  decision.movie = choice.movie;
  decision.met = choice.met;
  for (const LadderChoiceInterval& interval : intervals) {
    bool any = std::any_of(interval.options.begin(), interval.options.end(),
                           [](const LadderOption& o) { return o.allowed; });
    bool all = std::all_of(interval.options.begin(), interval.options.end(),
                           [](const LadderOption& o) { return o.allowed; });
    // An interval where no movie keeps the floor is not marked, just like one where all do.
    decision.floored.push_back(any && !all);
  }
  decision.totals = TotalsOf(measurement, decision.movie);
  return decision;
}

LadderTotals TotalsOf(const LadderMeasurement& measurement, const std::vector<int>& movie) {
  LadderTotals totals;
  double squares = 0, psnrSum = 0, ssimSum = 0;
  for (size_t k = 0; k < measurement.intervals.size() && k < movie.size(); ++k) {
    const LadderIntervalValues& interval = measurement.intervals[k];
    if (movie[k] < 0 || size_t(movie[k]) >= interval.movies.size()) continue;
    const LadderMovieValues& v = interval.movies[size_t(movie[k])];
    totals.videoBytes += v.bytes;
    totals.sad += v.sad;
    totals.frames += interval.frames;
    squares += double(v.squares);
    psnrSum += v.psnrSum;
    ssimSum += v.ssimSum;
    // An interval without compared frames must not pull the minimum down.
    if (interval.frames > 0) totals.minPsnr = std::min(totals.minPsnr, v.psnrMin);
  }
  // Taken from the summed squares, so it generally differs from the mean of the frames' PSNR
  // below.
  totals.psnr = WholePsnr(squares, totals.frames, double(measurement.lumaPixels));
  if (totals.frames > 0) {
    totals.meanPsnr = psnrSum / totals.frames;
    totals.ssimMean = ssimSum / totals.frames;
  }
  return totals;
}

std::vector<ChosenInterval> ChosenIntervals(const LadderMeasurement& measurement,
                                            const std::vector<int>& movie) {
  std::vector<ChosenInterval> rows;
  for (size_t k = 0; k < measurement.intervals.size() && k < movie.size(); ++k) {
    const LadderIntervalValues& interval = measurement.intervals[k];
    // Both tests matter: [0, 12) and [12, 30) of movie 1 become [0, 30), while a gap or another
    // movie starts a new row.
    if (!rows.empty() && rows.back().movie == movie[k] && rows.back().end == interval.start) {
      rows.back().end = interval.end;
      continue;
    }
    rows.push_back({interval.start, interval.end, movie[k]});
  }
  return rows;
}

std::vector<LadderCurveValue> LadderSizeQuality(const LadderMeasurement& measurement,
                                                LadderMetric metric,
                                                std::optional<double> minPsnr) {
  // Every mix covers the same frames, so one count converts all the points.
  double frames = TotalFrames(measurement);
  std::vector<LadderCurveValue> curve;
  for (const LadderCurvePoint& point :
       LadderCurve(LadderChoiceIntervals(measurement, metric, minPsnr))) {
    curve.push_back(
        {point.bytes, ValueOf(point.distortion, frames, double(measurement.lumaPixels), metric)});
  }
  return curve;
}

}  // namespace zembrel
