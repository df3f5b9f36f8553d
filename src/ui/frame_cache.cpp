#include "ui/frame_cache.h"

#include "codec/dib.h"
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

// Decoders of compressed video give 4:2:0 planes: kept as those, a frame
// takes 1.5 bytes a pixel instead of 3. An uncompressed movie's frames would
// lose colour detail so; they are kept as drawn.
bool KeepsPlanes(CAVIStream& stream) {
  Result<BitmapInfoHeader> header = ParseBitmapInfoHeader(stream.GetFormat());
  return header && header->compression != kBiRgb && header->compression != kBiBitfields;
}

int64_t PlaneBytes(const YuvPicture& picture) {
  int64_t bytes = 0;
  for (int plane = 0; plane < 3; ++plane)
    bytes += int64_t(picture.Stride(plane)) * picture.PlaneHeight(plane);
  return bytes;
}

}  // namespace

FrameCache::FrameCache(int64_t budgetBytes) : budget_(budgetBytes) {}

FrameCache::~FrameCache() = default;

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
    keepsPlanes_ = KeepsPlanes(*movie.GetStream(movie.GetFirstVideo()));
  }
  if (std::optional<QImage> kept = Kept(frame)) return *kept;
  // Going back: one pass from the key frame gives this frame and those
  // before it, which the next steps back will ask for.
  if (lastDecoded_ >= 0 && frame < lastDecoded_) {
    QImage asked;
    for (int f = start; f <= frame; ++f) {
      if (stopPass_) return {};
      QImage image = Decode(movie, f);
      Keep(movie, f, image);
      if (f == frame) asked = image;
    }
    return asked;
  }
  QImage image = Decode(movie, frame);
  Keep(movie, frame, image);
  return image;
}

// Planes are converted when shown, outside the lock, so that the picture
// thread may keep frames meanwhile.
std::optional<QImage> FrameCache::Kept(int frame) const {
  std::shared_ptr<const YuvPicture> planes;
  {
    std::lock_guard lock(keptMutex_);
    auto found = kept_.find(frame);
    if (found == kept_.end()) return std::nullopt;
    if (!found->second.planes) return found->second.image;
    planes = found->second.planes;
  }
  std::lock_guard lock(converterMutex_);
  if (!converter_) converter_ = std::make_unique<YuvToDib>();
  if (!converter_->Convert(*planes, dib_)) return std::nullopt;
  return DibToImage(dib_.bytes());
}

size_t FrameCache::KeptCount() const {
  std::lock_guard lock(keptMutex_);
  return kept_.size();
}

int64_t FrameCache::KeptBytes() const {
  std::lock_guard lock(keptMutex_);
  return bytes_;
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

void FrameCache::Keep(CAVIFile& movie, int frame, const QImage& image) {
  if (image.isNull()) return;
  KeptFrame kept;
  // The planes of the frame just drawn: nothing is decoded again.
  auto planes = std::make_shared<YuvPicture>();
  CAVIStream* video = movie.GetStream(movie.GetFirstVideo());
  if (keepsPlanes_ && video && video->GetFramePlanes(frame, *planes)) {
    kept.planes = std::move(planes);
    kept.bytes = PlaneBytes(*kept.planes);
  } else {
    kept.image = image;
    kept.bytes = image.sizeInBytes();
  }
  std::lock_guard lock(keptMutex_);
  int64_t size = kept.bytes;
  if (size > budget_) return;
  while (bytes_ + size > budget_ && !kept_.empty()) DropFarthestFrom(frame);
  bytes_ += size;
  kept_[frame] = std::move(kept);
}

// The frames farthest from where the user is are the least likely asked for.
void FrameCache::DropFarthestFrom(int frame) {
  auto first = kept_.begin();
  auto last = std::prev(kept_.end());
  auto drop = frame - first->first > last->first - frame ? first : last;
  bytes_ -= drop->second.bytes;
  kept_.erase(drop);
}

}  // namespace zembrel::ui
