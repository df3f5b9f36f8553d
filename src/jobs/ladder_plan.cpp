/*
 * Turns scene cuts and a distance limit into ascending key frames, then thins those into chunk
 * starts, by plain frame arithmetic.
 */
#include "jobs/ladder_plan.h"

#include <algorithm>
#include <cmath>

namespace zembrel {

std::vector<int> PlanKeyFrames(int frameCount, std::span<const int> cuts, int maxDistance) {
  std::vector<int> keys;
  if (frameCount < 1) return keys;
  maxDistance = std::max(maxDistance, 1);
  keys.push_back(0);
  size_t nextCut = 0;
  for (;;) {
    int last = keys.back();
    while (nextCut < cuts.size() && cuts[nextCut] <= last) ++nextCut;
    int next = last + maxDistance;
    // With maxDistance 100 and one cut at 130, the keys run 0, 100, 130, 230.
    if (nextCut < cuts.size() && cuts[nextCut] < next) next = cuts[nextCut];
    if (next >= frameCount) break;
    keys.push_back(next);
  }
  return keys;
}

std::vector<int> PlanChunkStarts(std::span<const int> keyFrames, int minFrames) {
  std::vector<int> starts;
  for (int key : keyFrames) {
    if (starts.empty() || key - starts.back() >= minFrames) starts.push_back(key);
  }
  return starts;
}

int KeyDistanceFrames(double seconds, int fps) {
  double frames = std::floor(seconds * fps + 0.5);
  // The negated test also catches NaN, which the cast to int could not take.
  if (!(frames >= 1)) return 1;
  return frames > 1e9 ? 1000000000 : int(frames);
}

}  // namespace zembrel
