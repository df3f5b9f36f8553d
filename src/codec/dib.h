#pragma once

// Packed device-independent bitmaps as the decoders deliver them, and the size
// limits every header field is checked against before anything is allocated.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "avi/status.h"
#include "avi/structs.h"

namespace zembrel {

inline constexpr int32_t kMaxFrameSide = 16384;
inline constexpr int64_t kMaxFramePixels = int64_t(8192) * 8192;

// Both sides 1..16384 (a negative height means top-down rows) and at most
// 64 Mpixel; `what` names the stream in the message.
Status CheckFrameSize(int32_t width, int32_t height, const std::string& what);

// "FourCC 'DIV3'", or "uncompressed 24-bit" for BI_RGB and BI_BITFIELDS.
std::string DescribeVideoFormat(const BitmapInfoHeader& header);

// Header, colour table and pixel rows in one block. The rows start on a 64-byte
// boundary so vector code may write them. Storage is allocated once, on the
// first Allocate, and reused.
class DibBuffer {
 public:
  void Allocate(const BitmapInfoHeader& header, std::span<const uint8_t> colourTable);
  bool allocated() const { return !storage_.empty(); }
  std::span<const uint8_t> bytes() const;
  uint8_t* pixels() { return storage_.data() + offset_ + headerBytes_; }
  size_t pixelBytes() const { return pixelBytes_; }

 private:
  std::vector<uint8_t> storage_;
  size_t offset_ = 0;
  size_t headerBytes_ = 0;
  size_t pixelBytes_ = 0;
};

}  // namespace zembrel
