#include "oracle/quality_fits.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace zembrel {
namespace {

// The step of one interval from its smaller option to its better one.
struct Step {
  size_t interval = 0;
  int64_t cost = 0;  // bytes more, > 0
  double gain = 0;   // quality more, > 0
};

struct Plan {
  std::vector<int> base;  // every interval's smaller allowed option
  int64_t baseBytes = 0;
  double baseQuality = 0;
  std::vector<Step> steps;  // steepest first
};

int SmallerOption(const FitInterval& interval) {
  if (!interval.allowed[0]) return 1;
  if (!interval.allowed[1]) return 0;
  const FitOption& low = interval.options[0];
  const FitOption& fast = interval.options[1];
  if (low.bytes != fast.bytes) return low.bytes < fast.bytes ? 0 : 1;
  return low.quality > fast.quality ? 0 : 1;  // equal sizes: the better one
}

Plan MakePlan(const std::vector<FitInterval>& intervals) {
  Plan plan;
  plan.base.resize(intervals.size());
  for (size_t i = 0; i < intervals.size(); ++i) {
    const FitInterval& interval = intervals[i];
    int small = SmallerOption(interval);
    int other = 1 - small;
    plan.base[i] = small;
    plan.baseBytes += interval.options[small].bytes;
    plan.baseQuality += interval.options[small].quality;
    if (!interval.allowed[other]) continue;
    double gain = interval.options[other].quality - interval.options[small].quality;
    int64_t cost = interval.options[other].bytes - interval.options[small].bytes;
    if (gain > 0 && cost > 0) plan.steps.push_back({i, cost, gain});
  }
  // Steepest first; equal slopes in interval order, so the result is stable.
  std::stable_sort(plan.steps.begin(), plan.steps.end(), [](const Step& a, const Step& b) {
    return a.gain * double(b.cost) > b.gain * double(a.cost);
  });
  return plan;
}

FitResult Finish(const std::vector<FitInterval>& intervals, const Plan& plan,
                 const std::vector<bool>& taken, bool met) {
  FitResult result;
  result.met = met;
  result.choice = plan.base;
  for (size_t k = 0; k < plan.steps.size(); ++k)
    if (taken[k]) result.choice[plan.steps[k].interval] = 1 - plan.base[plan.steps[k].interval];
  for (size_t i = 0; i < intervals.size(); ++i) {
    result.bytes += intervals[i].options[result.choice[i]].bytes;
    result.quality += intervals[i].options[result.choice[i]].quality;
  }
  return result;
}

// The steps from `first` on (at most 24 of them) chosen exactly: every mix
// that no other mix beats in both bytes and quality, built step by step.
// `best` picks the wanted one; false when the set grows too large to finish.
struct Mix {
  int64_t cost = 0;
  double gain = 0;
  uint32_t mask = 0;
};

constexpr size_t kCoreSteps = 24;
constexpr size_t kMaxMixes = size_t(1) << 15;

bool ParetoMixes(const std::vector<Step>& steps, size_t first, size_t count, int64_t maxCost,
                 std::vector<Mix>& mixes) {
  mixes.assign(1, Mix{});
  std::vector<Mix> merged;
  for (size_t j = 0; j < count; ++j) {
    const Step& step = steps[first + j];
    merged.clear();
    size_t a = 0, b = 0;
    auto shifted = [&](size_t i) {
      return Mix{mixes[i].cost + step.cost, mixes[i].gain + step.gain,
                 mixes[i].mask | (uint32_t(1) << j)};
    };
    // Both lists ascend in cost; a mix is kept only when it gains more than
    // every cheaper one.
    while (a < mixes.size() || b < mixes.size()) {
      Mix next;
      bool fromShifted = a >= mixes.size() || (b < mixes.size() && shifted(b).cost < mixes[a].cost);
      if (fromShifted) {
        next = shifted(b++);
      } else {
        next = mixes[a++];
      }
      if (next.cost > maxCost) continue;
      if (!merged.empty() && next.gain <= merged.back().gain) continue;
      if (!merged.empty() && next.cost == merged.back().cost) merged.pop_back();
      merged.push_back(next);
    }
    mixes.swap(merged);
    if (mixes.size() > kMaxMixes) return false;
  }
  return true;
}

// The window of steps around `critical`, where the greedy choice and the
// optimum can differ.
std::pair<size_t, size_t> CoreWindow(size_t critical, size_t steps) {
  size_t first = critical > kCoreSteps / 2 ? critical - kCoreSteps / 2 : 0;
  size_t count = std::min(kCoreSteps, steps - first);
  return {first, count};
}

}  // namespace

FitResult FitToSize(const std::vector<FitInterval>& intervals, int64_t limitBytes) {
  Plan plan = MakePlan(intervals);
  std::vector<bool> taken(plan.steps.size(), false);
  int64_t room = limitBytes - plan.baseBytes;
  if (room < 0) return Finish(intervals, plan, taken, false);
  size_t critical = plan.steps.size();
  for (size_t k = 0; k < plan.steps.size(); ++k) {
    if (plan.steps[k].cost > room) {
      critical = std::min(critical, k);
      continue;
    }
    taken[k] = true;
    room -= plan.steps[k].cost;
  }
  if (critical == plan.steps.size()) return Finish(intervals, plan, taken, true);

  auto [first, count] = CoreWindow(critical, plan.steps.size());
  int64_t coreRoom = room;
  double greedyGain = 0;
  for (size_t j = 0; j < count; ++j) {
    const Step& step = plan.steps[first + j];
    if (!taken[first + j]) continue;
    coreRoom += step.cost;
    greedyGain += step.gain;
  }
  std::vector<Mix> mixes;
  if (ParetoMixes(plan.steps, first, count, coreRoom, mixes) && mixes.back().gain > greedyGain) {
    for (size_t j = 0; j < count; ++j) taken[first + j] = (mixes.back().mask >> j) & 1;
  }
  return Finish(intervals, plan, taken, true);
}

FitResult FitToQuality(const std::vector<FitInterval>& intervals, double target) {
  Plan plan = MakePlan(intervals);
  std::vector<bool> taken(plan.steps.size(), false);
  double needed = target - plan.baseQuality;
  if (needed <= 0) return Finish(intervals, plan, taken, true);
  double gained = 0;
  size_t critical = plan.steps.size();
  for (size_t k = 0; k < plan.steps.size() && gained < needed; ++k) {
    taken[k] = true;
    gained += plan.steps[k].gain;
    critical = k;
  }
  if (gained < needed) return Finish(intervals, plan, taken, false);
  // Steps the target no longer needs, the flattest first.
  for (size_t k = critical + 1; k-- > 0;) {
    if (taken[k] && gained - plan.steps[k].gain >= needed) {
      taken[k] = false;
      gained -= plan.steps[k].gain;
    }
  }

  auto [first, count] = CoreWindow(critical, plan.steps.size());
  double coreNeeded = needed;
  int64_t greedyCost = 0;
  for (size_t k = 0; k < plan.steps.size(); ++k) {
    bool inCore = k >= first && k < first + count;
    if (!taken[k]) continue;
    if (inCore)
      greedyCost += plan.steps[k].cost;
    else
      coreNeeded -= plan.steps[k].gain;
  }
  std::vector<Mix> mixes;
  if (ParetoMixes(plan.steps, first, count, greedyCost, mixes)) {
    for (const Mix& mix : mixes) {
      if (mix.gain < coreNeeded) continue;
      if (mix.cost < greedyCost)
        for (size_t j = 0; j < count; ++j) taken[first + j] = (mix.mask >> j) & 1;
      break;  // the cheapest mix that reaches the target
    }
  }
  return Finish(intervals, plan, taken, true);
}

std::vector<CurvePoint> SizeQualityCurve(const std::vector<FitInterval>& intervals) {
  Plan plan = MakePlan(intervals);
  std::vector<CurvePoint> curve;
  curve.reserve(plan.steps.size() + 1);
  CurvePoint point{plan.baseBytes, plan.baseQuality};
  curve.push_back(point);
  for (const Step& step : plan.steps) {
    point.bytes += step.cost;
    point.quality += step.gain;
    curve.push_back(point);
  }
  return curve;
}

}  // namespace zembrel
