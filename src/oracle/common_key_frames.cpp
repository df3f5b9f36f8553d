/*
 * Cuts a frame range wherever all the given streams have a key frame; the two-stream form only
 * builds the list for the general one.
 */
#include "oracle/common_key_frames.h"

#include <cstdint>

#include "media/cavi_stream.h"

namespace zembrel {

std::vector<std::pair<int, int>> CommonKeyFrameIntervals(CAVIStream& low, CAVIStream* fast,
                                                         int total) {
  std::vector<CAVIStream*> streams{&low};
  if (fast) streams.push_back(fast);
  return CommonKeyFrameIntervals(streams, total);
}

std::vector<std::pair<int, int>> CommonKeyFrameIntervals(const std::vector<CAVIStream*>& streams,
                                                         int total) {
  std::vector<std::pair<int, int>> bounds;
  // The end starts at 1, so with a total of 0 the scan would never meet it.
  if (total <= 0) return bounds;
  auto startsAll = [&](int frame) {
    for (CAVIStream* stream : streams)
      if (!stream->IsKeyFrame(frame)) return false;
    return true;
  };
  int start = 0;
  int64_t covered = 0;
  for (;;) {
    // With 10 frames and common key frames 4 and 7: 0-4, 4-7, 7-10.
    int end = start + 1;
    while (end != total && !startsAll(end)) ++end;
    bounds.emplace_back(start, end);
    covered += end - start;
    if (covered >= total) break;
    start = end;
  }
  return bounds;
}

}  // namespace zembrel
