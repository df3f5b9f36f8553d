#pragma once

// The two-codec pass in one piece: each decoded frame goes to the LOW and the
// FAST compressing stream, each compressing on a thread of its own.

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <utility>

#include "avi/status.h"
#include "media/compressing_stream.h"
#include "oracle/job_threads.h"

namespace zembrel {

// Where the pipeline hands a converted frame to be compressed and appended:
// stream `which` (0 LOW, 1 FAST), frame number `frame`, key flag in `flags`.
using FrameSink =
    std::function<Status(size_t which, int64_t frame, const EncoderPicture& picture, int flags)>;

// Hands each decoded frame to the LOW and the FAST compressing stream. The
// caller's thread converts the frame into the codecs' picture format, once for
// both when they take the same; each stream compresses on a thread of its own,
// from a small ring of reused pictures, while the caller decodes and converts
// the next frame; each stream still gets its frames in order, through `sink`.
// The first failure stops both.
class TwoCodecPipeline {
 public:
  // The compressing threads follow `policy`; with `threaded` false both
  // streams compress on the caller's thread.
  TwoCodecPipeline(CompressingStream& low, CompressingStream& fast, FrameSink sink,
                   JobThreadPolicy* policy, bool threaded)
      : streams_{&low, &fast}, sink_(std::move(sink)), policy_(policy), inPlace_(!threaded) {}
  ~TwoCodecPipeline() { StopThreads(); }
  TwoCodecPipeline(const TwoCodecPipeline&) = delete;
  TwoCodecPipeline& operator=(const TwoCodecPipeline&) = delete;

  // Makes the pictures and starts the threads; false when a stream cannot make
  // its pictures (Finish says why).
  bool Start();
  // Converts the next frame into the next slot, once both codecs are done with
  // what it held, and hands it over; empty pixels repeat the frame before.
  // False when a codec has failed.
  bool Add(std::span<const uint8_t> pixels, bool key);
  // Waits until both codecs have written every frame handed over (or one failed).
  Status Finish() {
    StopThreads();
    return failure_;
  }
  // 0 the LOW, 1 the FAST stream, -1 none.
  int FailedStream() const { return failedStream_; }

 private:
  static constexpr size_t kSlots = 4;
  struct Slot {
    // Of each stream; the FAST one is empty when it compresses LOW's pictures.
    std::array<std::unique_ptr<EncoderPicture>, 2> pictures;
    bool key = false;
    const EncoderPicture& Picture(size_t which) const {
      return pictures[which] ? *pictures[which] : *pictures[0];
    }
  };

  int64_t Slowest() const { return std::min(encoded_[0], encoded_[1]); }
  bool WaitForFreeSlot();
  // The codecs may still be reading the slot before: it is only read here.
  Status RepeatPrevious(size_t which, Slot& slot);
  void EncodeLoop(size_t which);
  // Notes that `which` has written `encoded` frames; false (and the pipeline
  // stopped) when `written` failed.
  bool Done(size_t which, int64_t encoded, const Status& written);
  // The first failure stops both streams; always false.
  bool Fail(size_t which, const Status& failure);
  void StopThreads();

  std::array<CompressingStream*, 2> streams_;
  FrameSink sink_;
  JobThreadPolicy* policy_;
  std::array<Slot, kSlots> slots_;
  std::array<std::thread, 2> threads_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int64_t handed_ = 0;  // written by the caller's thread only
  std::array<int64_t, 2> encoded_{0, 0};
  bool finishing_ = false;
  bool failed_ = false;
  Status failure_;
  int failedStream_ = -1;
  bool inPlace_;
};

}  // namespace zembrel
