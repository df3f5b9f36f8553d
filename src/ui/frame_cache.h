#pragma once

// The decoded frames of one movie's current key-frame interval, so that
// stepping back within an interval costs no more than stepping forward: a
// frame before the last one decoded would otherwise be decoded again from the
// interval's key frame. A miss on the way back decodes from the key frame once
// and keeps the frames up to the one asked for, within a byte budget.
//
// Frame() runs on the movie's picture thread (PictureThread); Kept() may be
// asked from any thread meanwhile. Clear() only while nothing decodes.

#include <QImage>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "codec/dib.h"
#include "codec/yuv_picture.h"
#include "codec/yuv_to_dib.h"

namespace zembrel {
class CAVIFile;
class CAVIStream;
}  // namespace zembrel

namespace zembrel::ui {

class FrameCache {
 public:
  // How a frame is decoded: DrawnFrame, unless a test makes it slow.
  using Decoder = std::function<QImage(CAVIFile& movie, int frame)>;

  explicit FrameCache(int64_t budgetBytes = int64_t(192) << 20);
  ~FrameCache();

  // Frame `frame` of `movie`, drawn as the movie draws it; null when it
  // cannot be drawn, or when StopPasses ended the pass that would have made it.
  QImage Frame(CAVIFile& movie, int frame);
  // The frame when it is kept.
  std::optional<QImage> Kept(int frame) const;
  // The movie was opened, closed or replaced: nothing kept is valid.
  void Clear();
  // While set, a pass over the interval ends at its next frame (the movie is
  // about to go).
  void StopPasses(bool stop) { stopPass_ = stop; }

  // Only while nothing decodes.
  void SetDecoder(Decoder decoder) { decoder_ = std::move(decoder); }
  static QImage DrawnFrame(CAVIFile& movie, int frame);

  // Frames decoded since the cache was made, for tests.
  int64_t DecodedCount() const { return decoded_; }
  size_t KeptCount() const;
  int64_t KeptBytes() const;
  int64_t Budget() const { return budget_; }

 private:
  // A frame as drawn, or (for compressed video) its decoder's planes.
  struct KeptFrame {
    QImage image;
    std::shared_ptr<const YuvPicture> planes;
    int64_t bytes = 0;
  };

  QImage Decode(CAVIFile& movie, int frame);
  void Keep(CAVIFile& movie, int frame, const QImage& image);
  void DropFarthestFrom(int frame);

  int64_t budget_;
  int64_t bytes_ = 0;
  std::atomic<int64_t> decoded_{0};
  std::atomic<bool> stopPass_{false};
  Decoder decoder_ = DrawnFrame;
  const CAVIStream* stream_ = nullptr;
  int intervalStart_ = -1;
  int lastDecoded_ = -1;
  bool keepsPlanes_ = false;
  mutable std::mutex keptMutex_;
  std::map<int, KeptFrame> kept_;
  mutable std::mutex converterMutex_;
  mutable std::unique_ptr<YuvToDib> converter_;
  mutable DibBuffer dib_;
};

}  // namespace zembrel::ui
