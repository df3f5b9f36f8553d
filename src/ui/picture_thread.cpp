#include "ui/picture_thread.h"

#include <QApplication>
#include <QMetaObject>
#include <map>
#include <memory>

#include "ui/frame_cache.h"

namespace zembrel::ui {
namespace {

// A movie's decoder serves one thread at a time: both screens of a ladder
// may show the same movie, each with a thread of its own.
std::mutex& DecodeLockFor(const CAVIFile* movie) {
  static std::mutex registry;
  static std::map<const CAVIFile*, std::unique_ptr<std::mutex>> locks;
  std::lock_guard lock(registry);
  std::unique_ptr<std::mutex>& found = locks[movie];
  if (!found) found = std::make_unique<std::mutex>();
  return *found;
}

}  // namespace

PictureThread::PictureThread(CAVIFile& movie, FrameCache& cache)
    : movie_(&movie), cache_(cache), thread_([this] { Body(); }) {}

PictureThread::~PictureThread() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
    asked_ = -1;
  }
  cache_.StopPasses(true);
  changed_.notify_all();
  thread_.join();
  cache_.StopPasses(false);
  SetWanted(-1);
}

// There is nothing to decode before frame 0: such a frame is empty at once.
void PictureThread::Request(int frame) {
  std::optional<QImage> kept = frame < 0 ? QImage() : cache_.Kept(frame);
  if (kept) {
    SetWanted(-1);
    emit PictureReady(frame, *kept);
    return;
  }
  if (frame == wanted_) return;
  SetWanted(frame);
  {
    std::lock_guard lock(mutex_);
    asked_ = frame;
  }
  changed_.notify_all();
}

// A decode that reports a failure waits for the user-interface thread to
// show it: events are served while the decode ends.
void PictureThread::Reset() {
  std::unique_lock lock(mutex_);
  asked_ = -1;
  ++generation_;
  cache_.StopPasses(true);
  while (decoding_) {
    lock.unlock();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 5);
    lock.lock();
  }
  cache_.Clear();
  cache_.StopPasses(false);
  lock.unlock();
  SetWanted(-1);
  emit PicturesForgotten();
}

void PictureThread::SetMovie(CAVIFile& movie) {
  Reset();
  std::lock_guard lock(mutex_);
  movie_ = &movie;
}

void PictureThread::Body() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stop_ || asked_ >= 0; });
    if (stop_) return;
    int frame = asked_;
    asked_ = -1;
    uint64_t generation = generation_;
    decoding_ = true;
    lock.unlock();
    QImage picture;
    {
      std::lock_guard decoding(DecodeLockFor(movie_));
      picture = cache_.Frame(*movie_, frame);
    }
    lock.lock();
    decoding_ = false;
    if (generation != generation_) continue;
    QMetaObject::invokeMethod(
        this, [this, frame, picture, generation] { Deliver(frame, picture, generation); },
        Qt::QueuedConnection);
  }
}

void PictureThread::Deliver(int frame, const QImage& picture, uint64_t generation) {
  {
    std::lock_guard lock(mutex_);
    if (generation != generation_) return;
  }
  if (frame != wanted_) return;
  SetWanted(-1);
  emit PictureReady(frame, picture);
}

// One busy cursor while this movie's picture is on its way.
void PictureThread::SetWanted(int frame) {
  bool was = wanted_ >= 0;
  wanted_ = frame;
  if (!was && frame >= 0) QApplication::setOverrideCursor(Qt::BusyCursor);
  if (was && frame < 0) QApplication::restoreOverrideCursor();
}

}  // namespace zembrel::ui
