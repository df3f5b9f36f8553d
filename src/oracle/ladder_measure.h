#pragma once

// Measuring K encodings of one movie (a ladder) against the original in one
// run: every movie decoded once, per interval and movie its bytes and the luma
// PSNR, SSIM, squared errors and sum of absolute differences of its pictures,
// all from one pass over the planes the decoder gives.
//
// Intervals start on frames that are key frames of every movie. Where each
// movie decodes the same after a jump, spans of intervals are measured on
// several threads at once; with fewer spans than threads, the movies of a
// span are shared among threads of its own, each comparing its movies with
// the original's pictures, which one more thread decodes once for all. The
// values of each interval are summed in frame order and the frames' messages
// and progress are given in frame order on the calling thread, so the results
// are those of one thread, whatever the thread count.

#include <atomic>
#include <functional>
#include <utility>
#include <vector>

#include "avi/status.h"
#include "media/messages.h"
#include "oracle/ladder_values.h"

namespace zembrel {

class CAVIFile;
class JobThreadPolicy;

struct LadderMeasuring {
  std::vector<CAVIFile*> movies;  // open, in the order the user gave them
  CAVIFile* original = nullptr;
  int threads = 0;  // 0: one per processor core
  JobThreadPolicy* policy = nullptr;
  // Each frame as the run reaches it in order, on the calling thread.
  std::function<void(int frame, int frames)> progress;
  // Where the decodes' messages are shown, on the calling thread, in frame
  // order; none: they are dropped.
  MessageSink* messages = nullptr;
  // Set by the user's abort: the run stops within a batch of frames and fails
  // with kLadderMeasuringAborted.
  const std::atomic<bool>* abort = nullptr;
};

inline constexpr char kLadderMeasuringAborted[] = "The measuring was aborted.";

// Half-open intervals over the frames of the shortest movie, each after the
// first starting on a key frame of every movie; none when a movie has no video.
std::vector<std::pair<int, int>> LadderIntervals(const std::vector<CAVIFile*>& movies);

// Measures the intervals `bounds`; the decodes' messages are shown through
// `run.messages`, in frame order. Fails, saying why, on a movie without
// video or whose pictures are not the original's size.
Result<LadderMeasurement> MeasureLadder(const LadderMeasuring& run,
                                        const std::vector<std::pair<int, int>>& bounds);

}  // namespace zembrel
