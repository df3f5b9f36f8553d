#include "oracle/ladder_choice.h"

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <set>

namespace zembrel {
namespace {

// One step of an interval along its hull: from hull point `level` to the next.
struct Step {
  size_t interval = 0;
  size_t level = 0;
  int64_t cost = 0;  // bytes more, > 0
  double gain = 0;   // distortion less, > 0
};

struct Plan {
  std::vector<std::vector<int>> hulls;  // per interval, at least one option
  std::vector<Step> steps;              // steepest first
};

// An interval whose options are all ruled out is free to take any of them.
std::vector<int> UsableHull(const LadderChoiceInterval& interval) {
  std::vector<int> hull = LowerHull(interval.options);
  if (!hull.empty() || interval.options.empty()) return hull;
  std::vector<LadderOption> all = interval.options;
  for (LadderOption& option : all) option.allowed = true;
  return LowerHull(all);
}

bool Usable(const LadderChoiceInterval& interval, size_t option, bool anyAllowed) {
  return !anyAllowed || interval.options[option].allowed;
}

bool AnyAllowed(const LadderChoiceInterval& interval) {
  return std::any_of(interval.options.begin(), interval.options.end(),
                     [](const LadderOption& o) { return o.allowed; });
}

Plan MakePlan(const std::vector<LadderChoiceInterval>& intervals) {
  Plan plan;
  plan.hulls.reserve(intervals.size());
  for (size_t i = 0; i < intervals.size(); ++i) {
    plan.hulls.push_back(UsableHull(intervals[i]));
    const std::vector<int>& hull = plan.hulls.back();
    for (size_t j = 0; j + 1 < hull.size(); ++j) {
      const LadderOption& from = intervals[i].options[size_t(hull[j])];
      const LadderOption& to = intervals[i].options[size_t(hull[j + 1])];
      plan.steps.push_back({i, j, to.bytes - from.bytes, from.distortion - to.distortion});
    }
  }
  // Steepest first; a hull's slopes fall, so each interval's steps stay in
  // order, and equal slopes keep interval order, so the result is stable.
  std::stable_sort(plan.steps.begin(), plan.steps.end(), [](const Step& a, const Step& b) {
    return a.gain * double(b.cost) > b.gain * double(a.cost);
  });
  return plan;
}

LadderChoice Finish(const std::vector<LadderChoiceInterval>& intervals, std::vector<int> movie) {
  LadderChoice result;
  result.movie = std::move(movie);
  for (size_t i = 0; i < intervals.size(); ++i) {
    if (result.movie[i] < 0) continue;
    const LadderOption& option = intervals[i].options[size_t(result.movie[i])];
    result.bytes += option.bytes;
    result.distortion += option.distortion;
  }
  return result;
}

// The greedy walk's state: per interval the hull point reached, and whether a
// step of it was passed over (its later steps then wait too).
struct Walk {
  std::vector<size_t> level;
  std::vector<bool> stopped;
  size_t critical = 0;  // the first step passed over (steps.size(): none)

  std::vector<int> Movies(const Plan& plan) const {
    std::vector<int> movie(level.size(), -1);
    for (size_t i = 0; i < level.size(); ++i)
      if (!plan.hulls[i].empty()) movie[i] = plan.hulls[i][level[i]];
    return movie;
  }
};

// The intervals with steps in sorted positions around `critical`: where the
// greedy choice and the optimum can differ.
std::vector<size_t> WindowIntervals(const Plan& plan, size_t critical, size_t count) {
  std::vector<size_t> window;
  std::set<size_t> seen;
  for (size_t d = 0; window.size() < count && d < plan.steps.size(); ++d) {
    for (size_t k : {critical + d, critical - d - 1}) {
      if (k >= plan.steps.size() || window.size() >= count) continue;  // k wrapped or past the end
      if (seen.insert(plan.steps[k].interval).second) window.push_back(plan.steps[k].interval);
    }
  }
  return window;
}

// The mixes of the window's intervals that no other mix beats in both bytes
// and distortion, built interval by interval: `stages[s]` are the mixes of the
// first s + 1 intervals, each remembering the mix it grew from and its option.
struct Mix {
  int64_t bytes = 0;
  double distortion = 0;
  int from = -1;
  int option = -1;
};

constexpr size_t kMaxMixes = size_t(1) << 14;
constexpr size_t kWindowIntervals = 12;

bool ParetoMixes(const std::vector<LadderChoiceInterval>& intervals,
                 const std::vector<size_t>& window, int64_t maxBytes,
                 std::vector<std::vector<Mix>>& stages) {
  stages.assign(1, std::vector<Mix>(1, Mix{}));
  std::vector<Mix> candidates;
  for (size_t interval : window) {
    const LadderChoiceInterval& choices = intervals[interval];
    bool anyAllowed = AnyAllowed(choices);
    const std::vector<Mix>& before = stages.back();
    candidates.clear();
    for (size_t m = 0; m < before.size(); ++m) {
      for (size_t o = 0; o < choices.options.size(); ++o) {
        if (!Usable(choices, o, anyAllowed)) continue;
        const LadderOption& option = choices.options[o];
        Mix mix{before[m].bytes + option.bytes, before[m].distortion + option.distortion, int(m),
                int(o)};
        if (mix.bytes <= maxBytes) candidates.push_back(mix);
      }
    }
    std::stable_sort(candidates.begin(), candidates.end(), [](const Mix& a, const Mix& b) {
      return a.bytes != b.bytes ? a.bytes < b.bytes : a.distortion < b.distortion;
    });
    std::vector<Mix> kept;
    for (const Mix& mix : candidates)
      if (kept.empty() || mix.distortion < kept.back().distortion) kept.push_back(mix);
    if (kept.size() > kMaxMixes) return false;
    stages.push_back(std::move(kept));
  }
  return true;
}

// The options of the window's intervals that make mix `index` of the last stage.
void ApplyMix(const std::vector<std::vector<Mix>>& stages, const std::vector<size_t>& window,
              int index, std::vector<int>& movie) {
  for (size_t s = window.size(); s > 0; --s) {
    const Mix& mix = stages[s][size_t(index)];
    movie[window[s - 1]] = mix.option;
    index = mix.from;
  }
}

// Exact choice among the window's intervals, with `room` bytes more than the
// walk gave them, shrinking the window when the mixes grow too many; `pick`
// chooses the wanted mix of the last stage (-1: keep what the walk chose).
template <typename Pick>
void Refine(const std::vector<LadderChoiceInterval>& intervals, const Plan& plan, size_t critical,
            int64_t room, std::vector<int>& movie, Pick pick) {
  for (size_t count = kWindowIntervals; count > 0; count /= 2) {
    std::vector<size_t> window = WindowIntervals(plan, critical, count);
    if (window.empty()) return;
    int64_t windowBytes = 0;
    double windowDistortion = 0;
    for (size_t i : window) {
      windowBytes += intervals[i].options[size_t(movie[i])].bytes;
      windowDistortion += intervals[i].options[size_t(movie[i])].distortion;
    }
    std::vector<std::vector<Mix>> stages;
    if (!ParetoMixes(intervals, window, windowBytes + room, stages)) continue;
    int index = pick(stages.back(), windowBytes, windowDistortion);
    if (index >= 0) ApplyMix(stages, window, index, movie);
    return;
  }
}

}  // namespace

std::vector<int> LowerHull(const std::vector<LadderOption>& options) {
  std::vector<int> order;
  for (size_t o = 0; o < options.size(); ++o)
    if (options[o].allowed) order.push_back(int(o));
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    const LadderOption& x = options[size_t(a)];
    const LadderOption& y = options[size_t(b)];
    return x.bytes != y.bytes ? x.bytes < y.bytes : x.distortion < y.distortion;
  });
  std::vector<int> hull;
  for (int o : order) {
    const LadderOption& p = options[size_t(o)];
    // More bytes for no less distortion is never worth taking.
    if (!hull.empty() && p.distortion >= options[size_t(hull.back())].distortion) continue;
    while (hull.size() >= 2) {
      const LadderOption& a = options[size_t(hull[hull.size() - 2])];
      const LadderOption& b = options[size_t(hull.back())];
      // b stays only when it lies below the chord from a to p.
      long double cross =
          (long double)(b.bytes - a.bytes) * (long double)(p.distortion - a.distortion) -
          (long double)(b.distortion - a.distortion) * (long double)(p.bytes - a.bytes);
      if (cross > 0) break;
      hull.pop_back();
    }
    hull.push_back(o);
  }
  return hull;
}

LadderChoice ChooseForSize(const std::vector<LadderChoiceInterval>& intervals, int64_t limitBytes) {
  Plan plan = MakePlan(intervals);
  Walk walk{std::vector<size_t>(intervals.size(), 0), std::vector<bool>(intervals.size(), false),
            plan.steps.size()};
  LadderChoice smallest = Finish(intervals, walk.Movies(plan));
  if (smallest.bytes > limitBytes) {
    smallest.met = false;
    return smallest;
  }
  int64_t room = limitBytes - smallest.bytes;
  for (size_t k = 0; k < plan.steps.size(); ++k) {
    const Step& step = plan.steps[k];
    if (walk.stopped[step.interval]) continue;
    if (step.cost > room) {
      walk.stopped[step.interval] = true;
      walk.critical = std::min(walk.critical, k);
      continue;
    }
    walk.level[step.interval] = step.level + 1;
    room -= step.cost;
  }
  std::vector<int> movie = walk.Movies(plan);
  if (walk.critical < plan.steps.size()) {
    Refine(intervals, plan, walk.critical, room, movie,
           [](const std::vector<Mix>& mixes, int64_t, double windowDistortion) {
             // The least distorted mix is the last; only a real gain replaces the walk's.
             return mixes.back().distortion < windowDistortion ? int(mixes.size()) - 1 : -1;
           });
  }
  return Finish(intervals, movie);
}

LadderChoice ChooseForDistortion(const std::vector<LadderChoiceInterval>& intervals,
                                 double maxDistortion) {
  Plan plan = MakePlan(intervals);
  Walk walk{std::vector<size_t>(intervals.size(), 0), std::vector<bool>(intervals.size(), false),
            plan.steps.size()};
  LadderChoice result = Finish(intervals, walk.Movies(plan));
  if (result.distortion <= maxDistortion) return result;
  double distortion = result.distortion;
  size_t taken = 0;
  for (; taken < plan.steps.size() && distortion > maxDistortion; ++taken) {
    walk.level[plan.steps[taken].interval] = plan.steps[taken].level + 1;
    distortion -= plan.steps[taken].gain;
  }
  if (distortion > maxDistortion) {
    result = Finish(intervals, walk.Movies(plan));
    result.met = result.distortion <= maxDistortion;
    return result;
  }
  walk.critical = taken - 1;
  // Steps the target no longer needs, the flattest first; only an interval's
  // last step taken can be given back.
  for (size_t k = taken; k-- > 0;) {
    const Step& step = plan.steps[k];
    if (walk.level[step.interval] == step.level + 1 && distortion + step.gain <= maxDistortion) {
      walk.level[step.interval] = step.level;
      distortion += step.gain;
    }
  }
  std::vector<int> movie = walk.Movies(plan);
  LadderChoice walked = Finish(intervals, movie);
  double others = walked.distortion;
  Refine(intervals, plan, walk.critical, 0, movie,
         [&](const std::vector<Mix>& mixes, int64_t windowBytes, double windowDistortion) {
           double allowed = maxDistortion - (others - windowDistortion);
           for (size_t m = 0; m < mixes.size(); ++m) {
             if (mixes[m].distortion > allowed) continue;
             return mixes[m].bytes < windowBytes ? int(m) : -1;  // the cheapest that reaches it
           }
           return -1;
         });
  result = Finish(intervals, movie);
  // Sums in another order may round across the target: the walk's choice stands then.
  if (result.distortion > maxDistortion) result = walked;
  result.met = result.distortion <= maxDistortion;
  return result;
}

std::vector<LadderCurvePoint> LadderCurve(const std::vector<LadderChoiceInterval>& intervals) {
  Plan plan = MakePlan(intervals);
  std::vector<int> movie(intervals.size(), -1);
  for (size_t i = 0; i < intervals.size(); ++i)
    if (!plan.hulls[i].empty()) movie[i] = plan.hulls[i][0];
  LadderChoice smallest = Finish(intervals, movie);
  std::vector<LadderCurvePoint> curve;
  curve.reserve(plan.steps.size() + 1);
  LadderCurvePoint point{smallest.bytes, smallest.distortion};
  curve.push_back(point);
  for (const Step& step : plan.steps) {
    point.bytes += step.cost;
    point.distortion -= step.gain;
    curve.push_back(point);
  }
  return curve;
}

}  // namespace zembrel
