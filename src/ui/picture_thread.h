#pragma once

// The thread that decodes one movie's pictures for its screen and its popup,
// so that the window never waits for a decoder. A move asks for its frame;
// a kept frame comes at once, any other when it is decoded. Only the latest
// move's picture is shown: one asked for meanwhile replaces the one waiting,
// and a picture that comes after another was asked for is not shown. While a
// picture is on its way the cursor shows that the program is busy.

#include <QImage>
#include <QObject>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace zembrel {
class CAVIFile;
}

namespace zembrel::ui {

class FrameCache;

class PictureThread : public QObject {
  Q_OBJECT

 public:
  PictureThread(CAVIFile& movie, FrameCache& cache);
  ~PictureThread() override;

  // From the user-interface thread, as every call here.
  void Request(int frame);
  // A picture is on its way.
  bool Pending() const { return wanted_ >= 0; }
  // Before the movie is opened, closed or replaced: what was asked is
  // forgotten, a decode under way ends, and nothing kept stays.
  void Reset();
  // Reset, then decodes `movie` from here on (a ladder's screens change movie).
  void SetMovie(CAVIFile& movie);

 signals:
  void PictureReady(int frame, const QImage& picture);
  // The movie goes: no picture shown is its own any more.
  void PicturesForgotten();

 private:
  void Body();
  void Deliver(int frame, const QImage& picture, uint64_t generation);
  void SetWanted(int frame);

  CAVIFile* movie_;  // changed only while no decode is under way
  FrameCache& cache_;
  int wanted_ = -1;  // the frame whose picture is on its way

  std::mutex mutex_;
  std::condition_variable changed_;
  int asked_ = -1;  // the next frame to decode
  uint64_t generation_ = 0;
  bool decoding_ = false;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace zembrel::ui
