#include "oracle/shared_decode_ahead.h"

#include <system_error>

#include "oracle/job_threads.h"

namespace zembrel {

SharedDecodeAhead::SharedDecodeAhead(CAVIStream& stream, int first, int end,
                                     JobThreadPolicy* policy, size_t takers, bool planes,
                                     size_t ringSize)
    : stream_(stream),
      first_(first),
      count_(end > first ? size_t(end - first) : 0),
      takers_(takers < 1 ? 1 : takers),
      planes_(planes),
      policy_(policy),
      ring_(ringSize < 1 ? 1 : ringSize),
      holding_(ring_.size(), 0) {
  try {
    thread_ = StartJobThread(policy_, [this] { Run(); });
  } catch (const std::system_error&) {
  }
}

SharedDecodeAhead::~SharedDecodeAhead() { Stop(); }

void SharedDecodeAhead::Run() {
  for (size_t i = 0; i < count_; ++i) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      released_.wait(lock, [&] { return stop_ || i - freed_ < ring_.size(); });
      if (stop_) break;
    }
    PassPausePoint(policy_);
    DecodeFrameInto(stream_, first_ + int(i), planes_, false, ring_[i % ring_.size()]);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      holding_[i % ring_.size()] = takers_;
      produced_ = i + 1;
    }
    decoded_.notify_all();
  }
}

const DecodeAhead::Frame* SharedDecodeAhead::Take(int frame) {
  size_t i = size_t(frame - first_);
  std::unique_lock<std::mutex> lock(mutex_);
  decoded_.wait(lock, [&] { return stop_ || produced_ > i; });
  if (stop_) return nullptr;
  return &ring_[i % ring_.size()];
}

void SharedDecodeAhead::Release(int frame) {
  size_t i = size_t(frame - first_);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (i >= produced_ || holding_[i % ring_.size()] == 0) return;
    --holding_[i % ring_.size()];
    while (freed_ < produced_ && holding_[freed_ % ring_.size()] == 0) ++freed_;
  }
  released_.notify_one();
}

void SharedDecodeAhead::Abandon() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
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
