/*
 * Runs a ring of picture slots between one producer and two consumers. Add fills the slot at
 * handed_ modulo the ring size and raises handed_; each EncodeLoop passes that slot to the sink
 * and raises its own encoded_ count through Done, which lets Add reuse the slot once both have
 * passed it. mutex_ guards the changes to counters and flags, and changed_ wakes the waiting side
 * after them. Start comes before the first Add, and Finish after the last.
 */
#include "jobs/two_codec_pipeline.h"

#include <system_error>

namespace zembrel {
namespace {

constexpr int kKeyFlag = int(kAviIfKeyFrame);

}  // namespace

bool TwoCodecPipeline::Start() {
  bool shared = streams_[1]->TakesPicturesOf(*streams_[0]);
  for (Slot& slot : slots_) {
    for (size_t which = 0; which < (shared ? 1 : streams_.size()); ++which) {
      Result<std::unique_ptr<EncoderPicture>> picture = streams_[which]->NewPicture();
      if (!picture) return Fail(which, picture.status());
      slot.pictures[which] = std::move(*picture);
    }
  }
  for (size_t which = 0; !inPlace_ && which < streams_.size(); ++which) {
    try {
      threads_[which] = StartJobThread(policy_, [this, which] { EncodeLoop(which); });
    } catch (const std::system_error&) {
      inPlace_ = true;  // no thread to be had: compress on the caller's thread
    }
  }
  // One thread may already run when the other cannot start; nothing has been handed over yet, so
  // it ends here without calling the sink.
  if (inPlace_) StopThreads();
  return true;
}

bool TwoCodecPipeline::Add(std::span<const uint8_t> pixels, bool key) {
  if (!WaitForFreeSlot()) return false;
  Slot& slot = slots_[size_t(handed_ % kSlots)];
  for (size_t which = 0; which < streams_.size(); ++which) {
    if (!slot.pictures[which]) continue;
    Status made = pixels.empty() ? RepeatPrevious(which, slot)
                                 : streams_[which]->Convert(pixels, *slot.pictures[which]);
    if (!made) return Fail(which, made);
  }
  if (inPlace_) {
    for (size_t which = 0; which < streams_.size(); ++which) {
      Status written = sink_(which, handed_, slot.Picture(which), key ? kKeyFlag : 0);
      if (!Done(which, handed_ + 1, written)) return false;
    }
    ++handed_;
    return true;
  }
  {
    std::lock_guard lock(mutex_);
    slot.key = key;
    ++handed_;
  }
  changed_.notify_all();
  return true;
}

bool TwoCodecPipeline::WaitForFreeSlot() {
  std::unique_lock lock(mutex_);
  // With 6 handed and the slowest at 2 the caller waits: slot 6 % 4 = 2 still holds frame 2, until
  // both counts reach 3.
  changed_.wait(lock, [&] { return failed_ || handed_ - Slowest() < int64_t(kSlots); });
  return !failed_;
}

Status TwoCodecPipeline::RepeatPrevious(size_t which, Slot& slot) {
  if (handed_ == 0) return Status::Ok();  // black, as made
  const Slot& previous = slots_[size_t((handed_ - 1) % kSlots)];
  return streams_[which]->CopyPicture(*previous.pictures[which], *slot.pictures[which]);
}

void TwoCodecPipeline::EncodeLoop(size_t which) {
  for (int64_t next = 0;; ++next) {
    const Slot* slot;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return failed_ || finishing_ || handed_ > next; });
      // Finishing alone does not end the loop: frames already handed over are still encoded first.
      if (failed_ || handed_ <= next) return;
      slot = &slots_[size_t(next % kSlots)];
    }
    PassPausePoint(policy_);
    // Runs without the lock, so both streams can encode at once; the slot is not refilled until
    // Done counts this frame.
    Status written = sink_(which, next, slot->Picture(which), slot->key ? kKeyFlag : 0);
    if (!Done(which, next + 1, written)) return;
  }
}

bool TwoCodecPipeline::Done(size_t which, int64_t encoded, const Status& written) {
  if (!written) return Fail(which, written);
  {
    std::lock_guard lock(mutex_);
    encoded_[which] = encoded;
  }
  changed_.notify_all();
  return true;
}

bool TwoCodecPipeline::Fail(size_t which, const Status& failure) {
  {
    std::lock_guard lock(mutex_);
    // A later failure of the other stream must not replace the first one.
    if (!failed_) {
      failed_ = true;
      failure_ = failure;
      failedStream_ = int(which);
    }
  }
  changed_.notify_all();
  return false;
}

void TwoCodecPipeline::StopThreads() {
  {
    std::lock_guard lock(mutex_);
    finishing_ = true;
  }
  changed_.notify_all();
  for (std::thread& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
}

}  // namespace zembrel
