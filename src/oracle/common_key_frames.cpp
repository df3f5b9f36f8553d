/*
 * Cuts the frames wherever both streams have a key frame: with total 10, LOW's key frames 0, 4, 7
 * and FAST's 0, 7 give (0, 7) and (7, 10).
 */
#include "oracle/common_key_frames.h"

#include <cstdint>

#include "media/cavi_stream.h"

namespace zembrel {

std::vector<std::pair<int, int>> CommonKeyFrameIntervals(CAVIStream& low, CAVIStream* fast,
                                                         int total) {
  std::vector<std::pair<int, int>> bounds;
  // The loop below adds an interval before it tests for the end.
  if (total <= 0) return bounds;
  auto startsBoth = [&](int frame) {
    return low.IsKeyFrame(frame) && (!fast || fast->IsKeyFrame(frame));
  };
  int start = 0;
  int64_t covered = 0;
  for (;;) {
    int end = start + 1;
    while (!startsBoth(end) && end != total) ++end;
    bounds.emplace_back(start, end);
    covered += end - start;
    if (covered >= total) break;
    start = end;
  }
  return bounds;
}

}  // namespace zembrel
