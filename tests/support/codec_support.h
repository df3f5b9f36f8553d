#pragma once

// Helpers for the codec tests: the video stream of an ffmpeg-made AVI read
// through ffprobe's packet list (so the tests need no AVI reader), frames held
// in memory, ffmpeg's own decode to bgr24, and picture comparison.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "avi/file_io.h"
#include "avi/structs.h"
#include "codec/frame_decoder.h"
#include "support/test_support.h"

namespace zembrel::test {

// The first video stream of an AVI: its strh and strf (found in the file's
// bytes) and its packets as ffprobe lists them.
struct ProbedMovie {
  std::string path;
  AviStreamInfo info;
  std::vector<uint8_t> format;
  std::vector<ProbePacket> packets;
};
ProbedMovie ProbeMovie(const std::string& path);

// Frames read from the file at the positions ffprobe reports. Decoding starts
// where the reader would start it (FindDecodeStart over these frames).
class ProbedFrameSource : public FrameSource {
 public:
  explicit ProbedFrameSource(const ProbedMovie& movie);
  int64_t FrameCount() const override { return int64_t(packets_.size()); }
  int64_t KeyFrameAtOrBefore(int64_t frame) const override;
  DecodeStart DecodeStartFor(int64_t frame) const override;
  Status ReadFrame(int64_t frame, std::vector<uint8_t>& data) const override;

 private:
  std::shared_ptr<RandomAccessFile> file_;
  std::vector<ProbePacket> packets_;
  std::vector<uint8_t> format_;
};

// Frames held in memory; the tests edit them to drop, damage or cut frames.
// Made from a probed movie, decoding starts where the reader would start it.
class MemoryFrameSource : public FrameSource {
 public:
  MemoryFrameSource() = default;
  // Copies every frame of a probed movie.
  explicit MemoryFrameSource(const ProbedMovie& movie);
  void Add(std::vector<uint8_t> data, bool key);
  std::vector<uint8_t>& frame(int64_t n) { return frames_[size_t(n)]; }
  int64_t FrameCount() const override { return int64_t(frames_.size()); }
  int64_t KeyFrameAtOrBefore(int64_t frame) const override;
  DecodeStart DecodeStartFor(int64_t frame) const override;
  Status ReadFrame(int64_t frame, std::vector<uint8_t>& data) const override;
  // How often ReadFrame ran: the tests check that a request decodes little.
  int64_t reads() const { return reads_; }

 private:
  std::vector<uint8_t> format_;  // of the probed movie, for DecodeStartFor
  std::vector<std::vector<uint8_t>> frames_;
  std::vector<bool> keys_;
  mutable int64_t reads_ = 0;
};

// ffmpeg's decode of `path` to bgr24: one top-down w*h*3 picture per frame.
std::vector<std::vector<uint8_t>> FfmpegBgr24(const std::string& path, int width, int height);
// Top-down packed pixels as bitmap rows: bottom-up, each padded to 4 bytes.
std::vector<uint8_t> ToDibRows(std::span<const uint8_t> topDown, int width, int height,
                               int bytesPerPixel);
// The pixel rows of a packed bitmap with a 40-byte header and no colour table.
std::span<const uint8_t> DibPixels(std::span<const uint8_t> dib);
// Peak signal-to-noise ratio in dB of two equal-sized pictures; 99 when equal.
double Psnr(std::span<const uint8_t> a, std::span<const uint8_t> b);

}  // namespace zembrel::test
