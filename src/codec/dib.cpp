/*
 * Refuses header sizes beyond the limits, words a stream's format for messages, and builds packed
 * bitmaps in memory. CheckFrameSize has to pass before Allocate, which sizes its storage from the
 * header alone. After that, bytes() gives the whole bitmap and pixels() its rows, both counted
 * from offset_.
 */
#include "codec/dib.h"

#include <cstring>

#include "avi/fourcc.h"

namespace zembrel {

Status CheckFrameSize(int32_t width, int32_t height, const std::string& what) {
  // Negated in 64 bits, since the lowest int32_t has no positive counterpart in 32.
  int64_t h = height < 0 ? -int64_t(height) : int64_t(height);
  if (width <= 0 || width > kMaxFrameSide || h == 0 || h > kMaxFrameSide) {
    return Status::Error(what + ": frame size " + std::to_string(width) + "x" +
                         std::to_string(height) + " is outside 1.." +
                         std::to_string(kMaxFrameSide) + " per side");
  }
  // 16384x16384 passes the side test but has 268435456 pixels, over the limit of 67108864;
  // 16384x4096 just fits.
  if (int64_t(width) * h > kMaxFramePixels) {
    return Status::Error(what + ": frame size " + std::to_string(width) + "x" +
                         std::to_string(height) + " exceeds " + std::to_string(kMaxFramePixels) +
                         " pixels");
  }
  return Status::Ok();
}

std::string DescribeVideoFormat(const BitmapInfoHeader& header) {
  if (header.compression == kBiRgb || header.compression == kBiBitfields) {
    return "uncompressed " + std::to_string(header.bitCount) + "-bit";
  }
  return "FourCC '" + FourCCToText(header.compression) + "'";
}

void DibBuffer::Allocate(const BitmapInfoHeader& header, std::span<const uint8_t> colourTable) {
  std::vector<uint8_t> head;
  AppendBitmapInfoHeader(head, header);
  head.insert(head.end(), colourTable.begin(), colourTable.end());
  headerBytes_ = head.size();
  pixelBytes_ = size_t(DibPixelBytes(header));
  storage_.assign(headerBytes_ + pixelBytes_ + 64, 0);
  auto rows = reinterpret_cast<uintptr_t>(storage_.data() + headerBytes_);
  // Shifts the whole block so that the rows, not the header, meet the boundary: remainder 40 gives
  // 24, remainder 0 gives 0. The shift is at most 63, within the 64 spare bytes.
  offset_ = (64 - rows % 64) % 64;
  std::memcpy(storage_.data() + offset_, head.data(), head.size());
}

std::span<const uint8_t> DibBuffer::bytes() const {
  return {storage_.data() + offset_, headerBytes_ + pixelBytes_};
}

}  // namespace zembrel
