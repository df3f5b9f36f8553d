#pragma once

// Where a ladder's rungs put their key frames and where its encoding is cut
// into chunks: both from the original alone, so that every rung and every
// thread count gives the same frames.

#include <span>
#include <vector>

namespace zembrel {

// Frame 0, every scene cut, and otherwise a key frame once `maxDistance`
// frames have passed since the last one; ascending.
std::vector<int> PlanKeyFrames(int frameCount, std::span<const int> cuts, int maxDistance);

// The first frames of the chunks the rungs are encoded in: key frames, each
// chunk whole key intervals and at least `minFrames` long where the movie
// allows (short intervals between cuts are joined: every chunk opens an
// encoder for each rung).
std::vector<int> PlanChunkStarts(std::span<const int> keyFrames, int minFrames);

// The key-frame distance `seconds` gives at `fps`, at least one frame.
int KeyDistanceFrames(double seconds, int fps);

}  // namespace zembrel
