/*
 * Passes decoded frames from a worker thread to one consumer through a ring of slots. The worker
 * fills slot i modulo the ring size and raises produced_; the consumer calls Next, then Release,
 * which raises consumed_ and frees the slot. Both counters change under the mutex when a worker
 * runs. Next does not check for the end of the range, so the caller must not take more frames than
 * it holds.
 */
#include "oracle/decode_ahead.h"

#include <system_error>

#include "media/cavi_stream.h"
#include "oracle/job_threads.h"

namespace zembrel {

DecodeAhead::DecodeAhead(CAVIStream& stream, int first, int end, JobThreadPolicy* policy,
                         bool threaded, bool planes, size_t ringSize, bool lend)
    : stream_(stream),
      first_(first),
      count_(end > first ? size_t(end - first) : 0),
      policy_(policy),
      ring_(ringSize < 1 ? 1 : ringSize),
      planes_(planes),
      lend_(lend),
      inPlace_(!threaded) {
  if (inPlace_) return;
  try {
    thread_ = StartJobThread(policy_, [this] { Run(); });
  } catch (const std::system_error&) {
    inPlace_ = true;
  }
}

DecodeAhead::~DecodeAhead() { Stop(); }

void DecodeAhead::Run() {
  for (size_t i = 0; i < count_; ++i) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // With four slots and nothing released, frames 0 to 3 are decoded and frame 4 waits.
      released_.wait(lock, [&] { return stop_ || i - consumed_ < ring_.size(); });
      if (stop_) break;
    }
    PassPausePoint(policy_);
    // Runs without the lock: the consumer does not touch this slot until produced_ passes i.
    Decode(i);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      produced_ = i + 1;
    }
    decoded_.notify_one();
  }
}

// The decode's messages are held with the frame, to be shown when it is taken.
void DecodeFrameInto(CAVIStream& stream, int frame, bool planes, bool lend,
                     DecodeAhead::Frame& slot) {
  slot.messages.clear();
  slot.size = -1;
  slot.decoded = stream.GetPixelRows(frame, &slot.size, slot.buffer, slot.rows,
                                     planes ? &slot.planes : nullptr, &slot.havePlanes,
                                     lend ? &slot.lent : nullptr);
  if (!slot.decoded) slot.messages.push_back(stream.NoBitmapMessage());
}

void DecodeAhead::Decode(size_t index) {
  DecodeFrameInto(stream_, first_ + int(index), planes_, lend_, ring_[index % ring_.size()]);
}

DecodeAhead::Frame& DecodeAhead::Next() {
  if (inPlace_) {
    Decode(consumed_);
    return ring_[consumed_ % ring_.size()];
  }
  std::unique_lock<std::mutex> lock(mutex_);
  decoded_.wait(lock, [&] { return produced_ > consumed_; });
  return ring_[consumed_ % ring_.size()];
}

void DecodeAhead::Release() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++consumed_;
  }
  released_.notify_one();
}

void DecodeAhead::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the lock, so the worker cannot miss it between testing and sleeping.
    stop_ = true;
  }
  released_.notify_one();
  if (thread_.joinable()) thread_.join();
}

}  // namespace zembrel
