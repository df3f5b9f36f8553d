/*
 * Gives codec tests the stored frames of a movie, reference pixels from ffmpeg and the means to
 * compare pixels. ProbeMovie takes the stream header and format from the file's bytes and the
 * packet list from ffprobe. A ProbedFrameSource then reads packets from disk on demand, while a
 * MemoryFrameSource loads them all up front or is filled through Add. Both find decode starts by
 * wrapping themselves in SourceFrames. ProbeMovie and the constructors report problems as failed
 * test expectations and carry on.
 */
#include "support/codec_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zembrel::test {

namespace {

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | (uint32_t(b[at + 1]) << 8) | (uint32_t(b[at + 2]) << 16) |
         (uint32_t(b[at + 3]) << 24);
}

// Offset of the next chunk id `id` at or after `from`, or npos.
size_t FindChunk(const std::vector<uint8_t>& bytes, const char* id, size_t from) {
  // A plain byte search that ignores chunk structure. Clamping from keeps the start iterator
  // within the bytes.
  auto at = std::search(bytes.begin() + std::ptrdiff_t(std::min(from, bytes.size())), bytes.end(),
                        id, id + 4);
  return at == bytes.end() ? std::string::npos : size_t(at - bytes.begin());
}

std::vector<uint8_t> ChunkPayload(const std::vector<uint8_t>& bytes, size_t at) {
  // npos is tested first because npos + 8 wraps to 7 and could pass the size check.
  if (at == std::string::npos || at + 8 > bytes.size()) return {};
  size_t size = Le32(bytes, at + 4);
  if (at + 8 + size > bytes.size()) return {};
  return std::vector<uint8_t>(bytes.begin() + std::ptrdiff_t(at + 8),
                              bytes.begin() + std::ptrdiff_t(at + 8 + size));
}

// A frame source's frames as the decode start finder reads them.
class SourceFrames : public StoredFrames {
 public:
  explicit SourceFrames(const FrameSource& source) : source_(source) {}
  int64_t KeyFrameAtOrBefore(int64_t frame) const override {
    return source_.KeyFrameAtOrBefore(frame);
  }
  int64_t FrameCount() const override { return source_.FrameCount(); }
  Status ReadFrameHead(int64_t frame, size_t limit, std::vector<uint8_t>& bytes) const override {
    // Reads the whole frame and then cuts it to the limit, so a source that counts reads counts
    // this one too.
    Status s = source_.ReadFrame(frame, bytes);
    if (bytes.size() > limit) bytes.resize(limit);
    return s;
  }

 private:
  const FrameSource& source_;
};

}  // namespace

ProbedMovie ProbeMovie(const std::string& path) {
  ProbedMovie movie;
  movie.path = path;
  std::vector<uint8_t> bytes = ReadFileBytes(path);
  size_t strh = FindChunk(bytes, "strh", 0);
  while (strh != std::string::npos && std::memcmp(&bytes[strh + 8], "vids", 4) != 0) {
    // Starts past the id just found, or the search would return the same one again.
    strh = FindChunk(bytes, "strh", strh + 4);
  }
  std::vector<uint8_t> header = ChunkPayload(bytes, strh);
  Result<AviStreamInfo> info = ParseStreamHeader(header);
  EXPECT_TRUE(info.ok()) << path << ": no video stream header";
  if (info) movie.info = *info;
  // In a stream list strf follows strh, so the first one after the video strh belongs to the same
  // stream.
  movie.format =
      ChunkPayload(bytes, strh == std::string::npos ? strh : FindChunk(bytes, "strf", strh));
  EXPECT_GE(movie.format.size(), 40u) << path << ": no video format";
  movie.packets = ProbePackets(path, 0);
  EXPECT_FALSE(movie.packets.empty()) << path << ": ffprobe lists no packets";
  return movie;
}

ProbedFrameSource::ProbedFrameSource(const ProbedMovie& movie)
    : packets_(movie.packets), format_(movie.format) {
  Result<std::shared_ptr<RandomAccessFile>> file = RandomAccessFile::Open(movie.path);
  EXPECT_TRUE(file.ok()) << file.message();
  if (file) file_ = *file;
}

int64_t ProbedFrameSource::KeyFrameAtOrBefore(int64_t frame) const {
  // Frames past the end are treated as the last one, and a negative frame skips the loop and gives
  // -1. With keys at 0 and 12, frame 20 gives 12.
  for (int64_t i = std::min<int64_t>(frame, FrameCount() - 1); i >= 0; --i) {
    if (packets_[size_t(i)].key) return i;
  }
  return -1;
}

DecodeStart ProbedFrameSource::DecodeStartFor(int64_t frame) const {
  return FindDecodeStart(format_, SourceFrames(*this), frame);
}

Status ProbedFrameSource::ReadFrame(int64_t frame, std::vector<uint8_t>& data) const {
  // at() throws for a frame out of range; a negative one turns into a huge index.
  const ProbePacket& p = packets_.at(size_t(frame));
  data.resize(size_t(p.size));
  if (p.size == 0) return Status::Ok();
  return file_->ReadAt(uint64_t(p.pos), data.data(), data.size());
}

MemoryFrameSource::MemoryFrameSource(const ProbedMovie& movie) : format_(movie.format) {
  ProbedFrameSource file(movie);
  std::vector<uint8_t> data;
  for (int64_t i = 0; i < file.FrameCount(); ++i) {
    Status s = file.ReadFrame(i, data);
    EXPECT_TRUE(s.ok()) << s.message();
    // Added even after a failed read, so that frame numbers keep matching the packet list.
    Add(data, movie.packets[size_t(i)].key);
  }
}

void MemoryFrameSource::Add(std::vector<uint8_t> data, bool key) {
  frames_.push_back(std::move(data));
  keys_.push_back(key);
}

int64_t MemoryFrameSource::KeyFrameAtOrBefore(int64_t frame) const {
  for (int64_t i = std::min<int64_t>(frame, FrameCount() - 1); i >= 0; --i) {
    if (keys_[size_t(i)]) return i;
  }
  return -1;
}

DecodeStart MemoryFrameSource::DecodeStartFor(int64_t frame) const {
  if (format_.empty()) return FrameSource::DecodeStartFor(frame);
  // The finder's reads are not the decoder's: they are not counted.
  int64_t reads = reads_;
  DecodeStart start = FindDecodeStart(format_, SourceFrames(*this), frame);
  reads_ = reads;
  return start;
}

Status MemoryFrameSource::ReadFrame(int64_t frame, std::vector<uint8_t>& data) const {
  // Counted before the range check, so failed reads count too.
  ++reads_;
  if (frame < 0 || frame >= FrameCount()) return Status::Error("no frame " + std::to_string(frame));
  data = frames_[size_t(frame)];
  return Status::Ok();
}

std::vector<std::vector<uint8_t>> FfmpegBgr24(const std::string& path, int width, int height) {
  std::string raw = path + ".bgr24";
  Ffmpeg("-i " + Quote(path) + " -f rawvideo -pix_fmt bgr24 " + Quote(raw));
  std::vector<uint8_t> bytes = ReadFileBytes(raw);
  size_t frameBytes = size_t(width) * size_t(height) * 3;
  EXPECT_EQ(bytes.size() % frameBytes, 0u) << raw;
  std::vector<std::vector<uint8_t>> frames;
  // Frames are packed without row padding: 64x48 takes 9216 bytes. An incomplete last frame is
  // dropped.
  for (size_t at = 0; at + frameBytes <= bytes.size(); at += frameBytes) {
    frames.emplace_back(bytes.begin() + std::ptrdiff_t(at),
                        bytes.begin() + std::ptrdiff_t(at + frameBytes));
  }
  return frames;
}

std::vector<uint8_t> ToDibRows(std::span<const uint8_t> topDown, int width, int height,
                               int bytesPerPixel) {
  size_t used = size_t(width) * size_t(bytesPerPixel);
  // Rows are padded to a multiple of 4 and stored bottom-up: 3 pixels of 3 bytes use 9 and take
  // 12.
  size_t row = (used + 3) & ~size_t(3);
  std::vector<uint8_t> out(row * size_t(height), 0);
  for (int y = 0; y < height; ++y) {
    std::memcpy(&out[size_t(height - 1 - y) * row], &topDown[size_t(y) * used], used);
  }
  return out;
}

std::span<const uint8_t> DibPixels(std::span<const uint8_t> dib) {
  // Skips a 40-byte header and returns a view, so the caller's bytes must outlive it.
  return dib.size() < 40 ? std::span<const uint8_t>() : dib.subspan(40);
}

double Psnr(std::span<const uint8_t> a, std::span<const uint8_t> b) {
  EXPECT_EQ(a.size(), b.size());
  size_t n = std::min(a.size(), b.size());
  double sum = 0;
  for (size_t i = 0; i < n; ++i) {
    double d = double(a[i]) - double(b[i]);
    sum += d * d;
  }
  // A sum of zero would divide by zero, so equal or empty inputs give 99. A mean squared
  // difference of 1 gives about 48.1.
  if (n == 0 || sum == 0) return 99.0;
  return 10.0 * std::log10(255.0 * 255.0 / (sum / double(n)));
}

}  // namespace zembrel::test
