#pragma once

// How a measuring run shares its intervals among threads. Intervals can be
// measured apart when every movie's pictures come out exactly wherever a
// thread starts decoding them; then consecutive intervals are grouped into spans,
// a new span starting where no movie has to decode many frames before it to
// get there. Each span is measured whole, by one thread that decodes all three
// movies or, when there are too few spans to keep the threads busy that way,
// with each movie decoded ahead on a thread of its own. The run measures in
// order where the movies cannot be measured apart, with one thread, or when
// there is only one span.

#include <array>
#include <cstddef>
#include <span>
#include <utility>
#include <vector>

namespace zembrel {

class CAVIStream;

struct MeasuringPlan {
  bool inOrder = true;
  // Spans of the interval list, [first, end) record indices, in order.
  std::vector<std::pair<size_t, size_t>> spans;
  // Spans measured at once (inOrder false).
  size_t threads = 1;
  // Each span's three movies decoded on threads of their own.
  bool decodeAhead = false;
};

// `intervals` are the [start, end) frames of the records, `streams` the LOW,
// FAST and ORIGINAL video streams, `length` the frames the run compares.
MeasuringPlan PlanMeasuring(const std::vector<std::pair<int, int>>& intervals,
                            const std::array<CAVIStream*, 3>& streams, int length, int threads);

// Consecutive intervals grouped into spans, [first, end) record indices: a
// span starts where no stream has to decode many frames before it to get there.
std::vector<std::pair<size_t, size_t>> MeasuringSpans(
    const std::vector<std::pair<int, int>>& intervals, std::span<CAVIStream* const> streams,
    int length);

// The frames a thread that jumps to `frame` decodes before it: from where
// decoding must start for it (mostly the key frame at or before it); none for
// pictures that stand alone.
int FramesBefore(CAVIStream& stream, int frame);

// Whether every picture of the stream decodes the same after a jump as from
// the stream's start: formats that keep their frames in order, and MPEG-4
// Part 2 with B-frames, whose jumps start where the VOP headers say.
bool DecodesAfterJumps(CAVIStream& stream);

}  // namespace zembrel
