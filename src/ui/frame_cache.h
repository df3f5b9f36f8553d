#pragma once

// The decoded frames of one movie's current key-frame interval, so that
// stepping back within an interval costs no more than stepping forward: a
// frame before the last one decoded would otherwise be decoded again from the
// interval's key frame. A miss on the way back decodes from the key frame once
// and keeps the frames up to the one asked for, within a byte budget.

#include <QImage>
#include <cstdint>
#include <map>

namespace zembrel {
class CAVIFile;
class CAVIStream;
}  // namespace zembrel

namespace zembrel::ui {

class FrameCache {
 public:
  explicit FrameCache(int64_t budgetBytes = int64_t(192) << 20) : budget_(budgetBytes) {}

  // Frame `frame` of `movie`, drawn as the movie draws it; null when it
  // cannot be drawn.
  QImage Frame(CAVIFile& movie, int frame);
  // The movie was opened, closed or replaced: nothing kept is valid.
  void Clear();

  // Frames decoded since the cache was made, for tests.
  int64_t DecodedCount() const { return decoded_; }
  size_t KeptCount() const { return kept_.size(); }

 private:
  QImage Decode(CAVIFile& movie, int frame);
  void Keep(int frame, const QImage& image);
  void DropFarthestFrom(int frame);

  int64_t budget_;
  int64_t bytes_ = 0;
  int64_t decoded_ = 0;
  const CAVIStream* stream_ = nullptr;
  int intervalStart_ = -1;
  int lastDecoded_ = -1;
  std::map<int, QImage> kept_;
};

}  // namespace zembrel::ui
