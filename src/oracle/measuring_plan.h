#pragma once

// How a measuring run shares its intervals among threads. Intervals can be
// measured apart when every movie's pictures can be decoded starting from a
// key frame on their own; then consecutive intervals are grouped into spans,
// one span measured whole by one thread, a new span starting where no movie
// has to decode many frames before it to get there. Otherwise, or when the
// spans would keep too few threads busy, the run measures in order.

#include <array>
#include <cstddef>
#include <utility>
#include <vector>

namespace zembrel {

class CAVIStream;

struct MeasuringPlan {
  bool inOrder = true;
  // Spans of the interval list, [first, end) record indices, in order.
  std::vector<std::pair<size_t, size_t>> spans;
  // Threads that measure spans (inOrder false).
  size_t threads = 1;
};

// `intervals` are the [start, end) frames of the records, `streams` the LOW,
// FAST and ORIGINAL video streams, `length` the frames the run compares.
MeasuringPlan PlanMeasuring(const std::vector<std::pair<int, int>>& intervals,
                            const std::array<CAVIStream*, 3>& streams, int length, int threads);

// The frames a thread that jumps to `frame` decodes before it: from the key
// frame at or before it; none for uncompressed pictures.
int FramesBefore(CAVIStream& stream, int frame);

// Whether every picture of the stream decodes the same from the key frame at
// or before it as from the stream's start.
bool DecodesFromKeyFrames(CAVIStream& stream);

}  // namespace zembrel
