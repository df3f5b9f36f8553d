/*
 * Checks a packed DIB's header, works out the length of the whole DIB from it and copies it behind
 * a 14-byte file header. The caller passes no length, so the memory at `dib` must hold everything
 * the header declares.
 */
#include "cli/bmp_file.h"

#include <span>

#include "avi/structs.h"

namespace zembrel::cli {
namespace {

constexpr uint32_t kFileHeaderBytes = 14;
constexpr uint32_t kInfoHeaderBytes = 40;
constexpr uint64_t kLargestPicture = 1ull << 30;

bool IsDepth(uint16_t bits) {
  return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

void PutLe16(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(uint8_t(value));
  out.push_back(uint8_t(value >> 8));
}

void PutLe32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(uint8_t(value >> shift));
}

}  // namespace

Result<std::vector<uint8_t>> PackedDibToBmp(const uint8_t* dib) {
  Result<BitmapInfoHeader> parsed = ParseBitmapInfoHeader(std::span(dib, kInfoHeaderBytes));
  if (!parsed) return parsed.status();
  const BitmapInfoHeader& header = *parsed;
  // A negative height passes, as it marks a picture stored top row first.
  if (header.size != kInfoHeaderBytes || header.width <= 0 || header.height == 0 ||
      !IsDepth(header.bitCount) ||
      (header.compression != kBiRgb && header.compression != kBiBitfields)) {
    return Status::Error("The decoded frame has a bitmap header that no BMP file takes");
  }
  uint64_t pixels = DibPixelBytes(header);
  uint64_t table = 4 * DibColourEntries(header);
  // These limits also keep the file size and pixel offset below within 32 bits.
  if (pixels > kLargestPicture || table > 4 * 65536) {
    return Status::Error("The decoded frame is too large for a BMP file");
  }
  uint64_t dibBytes = kInfoHeaderBytes + table + pixels;
  std::vector<uint8_t> bmp;
  bmp.reserve(kFileHeaderBytes + dibBytes);
  bmp.push_back('B');
  bmp.push_back('M');
  PutLe32(bmp, uint32_t(kFileHeaderBytes + dibBytes));
  PutLe16(bmp, 0);
  PutLe16(bmp, 0);
  // The offset of the pixels: an 8-bit picture with 256 colours has them at 14 + 40 + 1024 = 1078.
  PutLe32(bmp, uint32_t(kFileHeaderBytes + kInfoHeaderBytes + table));
  bmp.insert(bmp.end(), dib, dib + dibBytes);
  return bmp;
}

}  // namespace zembrel::cli
