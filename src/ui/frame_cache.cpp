#include "ui/frame_cache.h"

#include "media/cavi_file.h"
#include "ui/dib_image.h"

namespace zembrel::ui {
namespace {

// Takes what a movie draws as an image.
class CaptureSurface : public DrawSurface {
 public:
  FrameRect ClientRect() const override { return FrameRect{0, 0, 1, 1}; }
  void DrawBitmap(std::span<const uint8_t> dib, const FrameRect&) override {
    image = DibToImage(dib);
  }
  QImage image;
};

// The key frame that starts the interval holding `frame`.
int IntervalStart(CAVIFile& movie, int frame) {
  int video = movie.GetFirstVideo();
  if (movie.IsKeyFrame(video, frame)) return frame;
  int key = movie.PrevKeyFrame(video, frame);
  return key < 0 ? 0 : key;
}

}  // namespace

void FrameCache::Clear() {
  std::lock_guard lock(keptMutex_);
  kept_.clear();
  bytes_ = 0;
  stream_ = nullptr;
  intervalStart_ = -1;
  lastDecoded_ = -1;
}

QImage FrameCache::Frame(CAVIFile& movie, int frame) {
  const CAVIStream* stream = movie.GetStream(movie.GetFirstVideo());
  if (!movie.IsOpen() || !stream || frame < 0) return Decode(movie, frame);
  int start = IntervalStart(movie, frame);
  if (stream != stream_ || start != intervalStart_) {
    Clear();
    stream_ = stream;
    intervalStart_ = start;
  }
  if (std::optional<QImage> kept = Kept(frame)) return *kept;
  // Going back: one pass from the key frame gives this frame and those
  // before it, which the next steps back will ask for.
  if (lastDecoded_ >= 0 && frame < lastDecoded_) {
    QImage asked;
    for (int f = start; f <= frame; ++f) {
      if (stopPass_) return {};
      QImage image = Decode(movie, f);
      Keep(f, image);
      if (f == frame) asked = image;
    }
    return asked;
  }
  QImage image = Decode(movie, frame);
  Keep(frame, image);
  return image;
}

std::optional<QImage> FrameCache::Kept(int frame) const {
  std::lock_guard lock(keptMutex_);
  auto found = kept_.find(frame);
  if (found == kept_.end()) return std::nullopt;
  return found->second;
}

size_t FrameCache::KeptCount() const {
  std::lock_guard lock(keptMutex_);
  return kept_.size();
}

QImage FrameCache::DrawnFrame(CAVIFile& movie, int frame) {
  CaptureSurface surface;
  movie.DrawAll(surface, frame);
  return surface.image;
}

QImage FrameCache::Decode(CAVIFile& movie, int frame) {
  QImage image = decoder_(movie, frame);
  ++decoded_;
  lastDecoded_ = frame;
  return image;
}

void FrameCache::Keep(int frame, const QImage& image) {
  if (image.isNull()) return;
  std::lock_guard lock(keptMutex_);
  int64_t size = image.sizeInBytes();
  if (size > budget_) return;
  while (bytes_ + size > budget_ && !kept_.empty()) DropFarthestFrom(frame);
  bytes_ += size;
  kept_[frame] = image;
}

// The frames farthest from where the user is are the least likely asked for.
void FrameCache::DropFarthestFrom(int frame) {
  auto first = kept_.begin();
  auto last = std::prev(kept_.end());
  auto drop = frame - first->first > last->first - frame ? first : last;
  bytes_ -= drop->second.sizeInBytes();
  kept_.erase(drop);
}

}  // namespace zembrel::ui
