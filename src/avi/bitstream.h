#pragma once

// Reading the picture headers of a compressed video stream: bits from the most
// significant end of each byte, and the start codes 00 00 01 xx that MPEG-4
// part 2 and H.264 put before their headers.

#include <cstddef>
#include <cstdint>
#include <span>

namespace zembrel {

// Reading past the end yields zeros and sets the failed flag.
class BitReader {
 public:
  explicit BitReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  uint32_t Bit() {
    if (bit_ >= bytes_.size() * 8) {
      failed_ = true;
      return 0;
    }
    uint32_t b = (bytes_[bit_ / 8] >> (7 - bit_ % 8)) & 1;
    ++bit_;
    return b;
  }
  uint32_t Bits(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 1) | Bit();
    return v;
  }
  void Skip(int n) {
    for (int i = 0; i < n; ++i) Bit();
  }
  // An unsigned Exp-Golomb code; more than 31 leading zeros is damage.
  uint32_t Ue() {
    int zeros = 0;
    while (Bit() == 0 && !failed_) {
      if (++zeros > 31) {
        failed_ = true;
        return 0;
      }
    }
    return zeros == 0 ? 0 : ((uint32_t(1) << zeros) - 1 + Bits(zeros));
  }
  bool failed() const { return failed_; }

 private:
  std::span<const uint8_t> bytes_;
  size_t bit_ = 0;
  bool failed_ = false;
};

// Calls `visit(code, payload)` for each start code 00 00 01 xx in `bytes`,
// with the bytes that follow it, until `visit` returns false.
template <class Visit>
void ForEachStartCode(std::span<const uint8_t> bytes, Visit&& visit) {
  for (size_t i = 0; i + 3 < bytes.size(); ++i) {
    if (bytes[i] != 0 || bytes[i + 1] != 0 || bytes[i + 2] != 1) continue;
    if (!visit(bytes[i + 3], bytes.subspan(i + 4))) return;
    i += 3;
  }
}

}  // namespace zembrel
