#include "avi/reader_decode_start.h"

#include <algorithm>

#include "avi/keyframe_probe.h"
#include "avi/keyframe_probe_h264.h"
#include "avi/keyframe_probe_mpeg4.h"
#include "avi/reader.h"
#include "avi/structs.h"

namespace zembrel {
namespace {

// A VOL header, user data and the first VOP lie in the first bytes of a frame.
constexpr size_t kHeadBytes = 4096;
// A packed B-frame follows the key frame's own picture: the whole of it is
// read, up to this much (MPEG-4 frames are far smaller).
constexpr size_t kMaxKeyFrameBytes = 8 << 20;
// B-frames in a row after a key frame; encoders make a handful.
constexpr int kMaxLeading = 16;
// Key frames looked at before settling for the start of the stream.
constexpr int kMaxKeysBack = 8;
constexpr size_t kBitmapHeaderBytes = 40;
// An H.264 key frame carries its parameter sets and SEI before its first slice.
constexpr size_t kH264KeyHeadBytes = 64 << 10;

struct KeyStart {
  bool usable = true;   // the chunk holds a picture decoding can start from
  int64_t leading = 0;  // B-frames after it that show before it
  bool known = true;    // its pictures could be read
};

class Mpeg4Starts {
 public:
  Mpeg4Starts(std::span<const uint8_t> codecData, const StoredFrames& frames)
      : frames_(frames), vol_(FindMpeg4Vol(codecData)) {}

  KeyStart At(int64_t key);

 private:
  // The VOL header: in the codec data, else in the stream's first frame.
  void FindVol(std::span<const uint8_t> keyFrame);
  // B-VOPs stored first in the frames after `key`.
  int64_t LeadingAfter(int64_t key, int64_t already);

  const StoredFrames& frames_;
  Mpeg4Vol vol_;
  bool volLooked_ = false;
  std::vector<uint8_t> bytes_;
};

void Mpeg4Starts::FindVol(std::span<const uint8_t> keyFrame) {
  if (vol_.found || volLooked_) return;
  volLooked_ = true;
  vol_ = FindMpeg4Vol(keyFrame);
  std::vector<uint8_t> first;
  if (!vol_.found && frames_.ReadFrameHead(0, kHeadBytes, first)) vol_ = FindMpeg4Vol(first);
}

int64_t Mpeg4Starts::LeadingAfter(int64_t key, int64_t already) {
  int64_t leading = already;
  for (int64_t f = key + 1; f < frames_.FrameCount() && leading < kMaxLeading; ++f) {
    if (!frames_.ReadFrameHead(f, kHeadBytes, bytes_)) break;
    std::vector<Mpeg4Vop> vops = Mpeg4Vops(bytes_, vol_);
    if (vops.empty() || vops.front().type != Mpeg4VopType::kB) break;
    ++leading;
  }
  return leading;
}

KeyStart Mpeg4Starts::At(int64_t key) {
  KeyStart start;
  if (!frames_.ReadFrameHead(key, kMaxKeyFrameBytes, bytes_)) return start;
  FindVol(bytes_);
  std::vector<Mpeg4Vop> vops = Mpeg4Vops(bytes_, vol_);
  // A frame whose pictures cannot be read is taken as it is marked.
  if (vops.empty()) return start;
  if (vops.front().type != Mpeg4VopType::kI || !vops.front().coded) {
    start.usable = false;
    return start;
  }
  if (vol_.found && vol_.lowDelay) return start;
  // Packed: the B-frame that shows before the key frame is in its chunk.
  auto nonB = std::find_if(vops.begin() + 1, vops.end(),
                           [](const Mpeg4Vop& v) { return v.type != Mpeg4VopType::kB; });
  int64_t packed = nonB - (vops.begin() + 1);
  start.leading = nonB == vops.end() ? LeadingAfter(key, packed) : packed;
  return start;
}

// H.264: an IDR picture starts a closed group. An I-picture with a recovery
// point SEI that recovers at once starts an open one: the B-frames stored
// right after it show before it and need the pictures before it. Any other
// frame marked key cannot start exact pictures.
class H264Starts {
 public:
  H264Starts(std::span<const uint8_t> codecData, const StoredFrames& frames)
      : frames_(frames), lengthBytes_(H264NalLengthBytes(codecData)) {}

  KeyStart At(int64_t key);

 private:
  int64_t LeadingAfter(int64_t key, bool& known);

  const StoredFrames& frames_;
  int lengthBytes_;
  std::vector<uint8_t> bytes_;
};

// A frame after the key frame that holds no slice to read (a dropped frame,
// which muxers write to fill a gap in time) leaves the count unknown.
int64_t H264Starts::LeadingAfter(int64_t key, bool& known) {
  int64_t leading = 0;
  for (int64_t f = key + 1; f < frames_.FrameCount() && leading < kMaxLeading; ++f) {
    H264SliceType slice = frames_.ReadFrameHead(f, kHeadBytes, bytes_)
                              ? ReadH264AccessUnit(bytes_, lengthBytes_).firstSlice
                              : H264SliceType::kNone;
    if (slice == H264SliceType::kNone) known = false;
    if (slice != H264SliceType::kB) break;
    ++leading;
  }
  return leading;
}

KeyStart H264Starts::At(int64_t key) {
  KeyStart start;
  if (!frames_.ReadFrameHead(key, kH264KeyHeadBytes, bytes_)) return start;
  H264AccessUnit unit = ReadH264AccessUnit(bytes_, lengthBytes_);
  // A frame whose slices cannot be read is taken as it is marked.
  start.known = unit.firstSlice != H264SliceType::kNone;
  if (!start.known || unit.idr) return start;
  if (!unit.recoversAtOnce || unit.firstSlice != H264SliceType::kI) {
    start.usable = false;
    return start;
  }
  start.leading = LeadingAfter(key, start.known);
  return start;
}

// The latest key frame at or before `key` whose start gives `frame`. The
// stream's first frame numbers the pictures: it starts with no frames left
// out, whatever follows it.
template <class Starts>
DecodeStart SearchBack(Starts& starts, const StoredFrames& frames, int64_t key, int64_t frame) {
  for (int looked = 0; key > 0 && looked < kMaxKeysBack; ++looked) {
    KeyStart start = starts.At(key);
    if (start.usable && key + start.leading <= frame)
      return DecodeStart{key, start.leading, start.known};
    key = frames.KeyFrameAtOrBefore(key - 1);
  }
  return DecodeStart{};
}

// The reader's index and file as stored frames.
class IndexedFrames : public StoredFrames {
 public:
  IndexedFrames(const AviReader& reader, size_t stream) : reader_(reader), stream_(stream) {}

  int64_t KeyFrameAtOrBefore(int64_t frame) const override { return Index().KeyAtOrBefore(frame); }
  int64_t FrameCount() const override { return Index().SampleCount(); }
  Status ReadFrameHead(int64_t frame, size_t limit, std::vector<uint8_t>& bytes) const override {
    bytes.clear();
    // A stream header may give video a sample size: its samples are then no
    // chunks, and the chunk is the one that holds the sample.
    int64_t chunk = Index().ChunkForSample(frame);
    if (chunk < 0 || size_t(chunk) >= Index().ChunkCount()) return Status::Error("no frame");
    const AviChunkRef& c = Index().Chunk(size_t(chunk));
    uint64_t file = reader_.file()->size();
    if (c.offset > file) return Status::Error("past the end");
    bytes.resize(size_t(std::min<uint64_t>({c.size, limit, file - c.offset})));
    return reader_.file()->ReadAt(c.offset, bytes.data(), bytes.size());
  }

 private:
  const AviStreamIndex& Index() const { return reader_.Stream(stream_).index; }
  const AviReader& reader_;
  size_t stream_;
};

}  // namespace

bool FindsReorderedStarts(std::span<const uint8_t> format) {
  Result<BitmapInfoHeader> bitmap = ParseBitmapInfoHeader(format);
  return bitmap && (KeyFrameRuleFor(bitmap->compression) == KeyFrameRule::kMpeg4Vop ||
                    IsH264Compression(bitmap->compression));
}

DecodeStart FindDecodeStart(std::span<const uint8_t> format, const StoredFrames& frames,
                            int64_t frame) {
  Result<BitmapInfoHeader> bitmap = ParseBitmapInfoHeader(format);
  KeyFrameRule rule = bitmap ? KeyFrameRuleFor(bitmap->compression) : KeyFrameRule::kUnknown;
  if (rule == KeyFrameRule::kAllKey) return DecodeStart{frame, 0};
  int64_t key = frames.KeyFrameAtOrBefore(frame);
  if (key < 0 || key > frame) return DecodeStart{};
  std::span<const uint8_t> codecData = format.size() > kBitmapHeaderBytes
                                           ? format.subspan(kBitmapHeaderBytes)
                                           : std::span<const uint8_t>();
  if (bitmap && IsH264Compression(bitmap->compression)) {
    H264Starts starts(codecData, frames);
    return SearchBack(starts, frames, key, frame);
  }
  if (rule != KeyFrameRule::kMpeg4Vop) return DecodeStart{key, 0};
  Mpeg4Starts starts(codecData, frames);
  return SearchBack(starts, frames, key, frame);
}

DecodeStart AviReader::DecodeStartFor(size_t stream, int64_t frame) const {
  if (stream >= streams_.size()) return DecodeStart{};
  return FindDecodeStart(streams_[stream].format, IndexedFrames(*this, stream), frame);
}

}  // namespace zembrel
