#pragma once

// The scene-cut measure of every frame of the original, found in spans of a
// fixed length on several threads: for frame i, how far its luma cells lie
// from frame i - 1's (scene_cuts.h). Each value depends on two frames only, so
// the list is the same on any number of threads.

#include <atomic>
#include <functional>
#include <vector>

#include "jobs/decoded_frames.h"
#include "media/cavi_file.h"
#include "oracle/job_threads.h"

namespace zembrel {

// Frames 0 .. count - 1 of the original's first video stream; a frame that
// does not decode counts as no change. `progress` runs on the caller's thread
// with the frames measured so far; an empty list when `stopped` ended it.
std::vector<double> MeasureFrameDifferences(CAVIFile& original, int count,
                                            const PackedLayout& layout, int threads,
                                            JobThreadPolicy* policy,
                                            const std::function<bool()>& stopped,
                                            const std::function<void(int)>& progress);

}  // namespace zembrel
