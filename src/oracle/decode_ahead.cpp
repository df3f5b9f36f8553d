#include "oracle/decode_ahead.h"

#include <system_error>

#include "media/cavi_stream.h"

namespace zembrel {

DecodeAhead::DecodeAhead(CAVIStream& stream, const std::vector<int>& frames, size_t ringSize,
                         bool planes)
    : stream_(stream), frames_(frames), ring_(ringSize < 1 ? 1 : ringSize), planes_(planes) {
  try {
    thread_ = std::thread(&DecodeAhead::Run, this);
  } catch (const std::system_error&) {
    inPlace_ = true;
  }
}

DecodeAhead::~DecodeAhead() { Stop(); }

void DecodeAhead::Run() {
  for (size_t i = 0; i < frames_.size(); ++i) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      released_.wait(lock, [&] { return stop_ || i - consumed_ < ring_.size(); });
      if (stop_) break;
    }
    Frame& slot = ring_[i % ring_.size()];
    HoldMessagesOfThisThread(&slot.messages);
    Decode(i);
    HoldMessagesOfThisThread(nullptr);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      produced_ = i + 1;
    }
    decoded_.notify_one();
  }
}

void DecodeAhead::Decode(size_t index) {
  Frame& slot = ring_[index % ring_.size()];
  slot.messages.clear();
  slot.size = -1;
  slot.pixels = stream_.GetBitmapBuffer(frames_[index], &slot.size, slot.buffer);
  slot.havePlanes = planes_ && slot.pixels && stream_.GetFramePlanes(frames_[index], slot.planes);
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
    stop_ = true;
  }
  released_.notify_one();
  if (thread_.joinable()) thread_.join();
}

}  // namespace zembrel
