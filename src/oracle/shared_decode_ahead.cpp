/*
 * Decodes a range of frames into a ring that several takers read. Run fills the slots in order and
 * waits while the ring is full; Take waits until its frame is produced, and Release counts down
 * the slot's takers. The counters and stop_ are shared under mutex_, but Run writes the slots
 * outside it: a slot is refilled only after freed_ has passed its old frame.
 */
#include "oracle/shared_decode_ahead.h"

#include <system_error>
#include <utility>

#include "oracle/job_threads.h"

namespace zembrel {

SharedDecodeAhead::SharedDecodeAhead(CAVIStream& stream, int first, int end,
                                     JobThreadPolicy* policy, size_t takers, size_t ringSize,
                                     bool threaded)
    : stream_(stream),
      first_(first),
      count_(end > first ? size_t(end - first) : 0),
      takers_(takers < 1 ? 1 : takers),
      policy_(policy),
      ring_(ringSize < 1 ? 1 : ringSize),
      holding_(ring_.size(), 0) {
  if (threaded) {
    try {
      thread_ = StartJobThread(policy_, [this] { Run(); });
    } catch (const std::system_error&) {
    }
  }
  // Only a lone taker may decode in Take; with several and no thread nothing is produced, and Take
  // waits until Abandon.
  inPlace_ = !thread_.joinable() && takers_ == 1;
}

SharedDecodeAhead::~SharedDecodeAhead() { Stop(); }

// A lent picture is never converted: its planes are all that is read. The
// slot's old planes and messages become the decoding thread's, to be written
// over next, so that no storage is made anew.
void SharedDecodeAhead::Decode(size_t index) {
  DecodeFrameInto(stream_, first_ + int(index), true, true, decoding_);
  decoding_.lent.Clear();
  DecodeAhead::Frame& slot = ring_[index % ring_.size()];
  slot.decoded = decoding_.decoded;
  slot.size = decoding_.size;
  slot.havePlanes = decoding_.havePlanes;
  std::swap(slot.planes, decoding_.planes);
  std::swap(slot.messages, decoding_.messages);
}

void SharedDecodeAhead::Run() {
  for (size_t i = 0; i < count_; ++i) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // With 6 slots and freed_ at 2, index 7 may be decoded, but 8 waits: it would overwrite the
      // slot of index 2.
      released_.wait(lock, [&] { return stop_ || i - freed_ < ring_.size(); });
      if (stop_) break;
    }
    PassPausePoint(policy_);
    Decode(i);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      holding_[i % ring_.size()] = takers_;
      produced_ = i + 1;
    }
    decoded_.notify_all();
  }
}

const DecodeAhead::Frame* SharedDecodeAhead::Take(int frame) {
  if (frame < first_ || size_t(frame - first_) >= count_) return nullptr;
  size_t i = size_t(frame - first_);
  std::unique_lock<std::mutex> lock(mutex_);
  if (inPlace_) {
    for (; !stop_ && produced_ <= i; ++produced_) {
      // Waiting here would never end, since the lone taker is the one who has to release.
      if (produced_ - freed_ >= ring_.size()) return nullptr;
      Decode(produced_);
      holding_[produced_ % ring_.size()] = takers_;
    }
  }
  decoded_.wait(lock, [&] { return stop_ || produced_ > i; });
  if (stop_) return nullptr;
  return &ring_[i % ring_.size()];
}

void SharedDecodeAhead::Release(int frame) {
  size_t i = size_t(frame - first_);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (frame < first_ || i >= produced_ || holding_[i % ring_.size()] == 0) return;
    // Slots are freed from the oldest on: if index 3 is released before 2, freed_ stays at 2, then
    // goes to 4.
    --holding_[i % ring_.size()];
    while (freed_ < produced_ && holding_[freed_ % ring_.size()] == 0) ++freed_;
  }
  released_.notify_one();
}

void SharedDecodeAhead::Abandon() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the lock, so that no waiter can miss it between testing its condition and going to
    // sleep.
    stop_ = true;
  }
  released_.notify_one();
  decoded_.notify_all();
}

void SharedDecodeAhead::Stop() {
  Abandon();
  if (thread_.joinable()) thread_.join();
}

}  // namespace zembrel
