#pragma once

// Little-endian reads and writes of file bytes. Every byte of an AVI or oracle
// file that the program interprets passes through these helpers; nothing casts
// file bytes onto a struct.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace zembrel {

inline uint16_t LoadLE16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t LoadLE32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint64_t LoadLE64(const uint8_t* p) {
  return uint64_t(LoadLE32(p)) | (uint64_t(LoadLE32(p + 4)) << 32);
}
inline void StoreLE16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline void StoreLE32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
inline void StoreLE64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = uint8_t(v >> (8 * i));
}

// A bounds-checked cursor over bytes. A read past the end yields zero and sets
// the failed flag, so a parser can read a whole structure and check once.
class ByteReader {
 public:
  explicit ByteReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  ByteReader(const uint8_t* data, size_t size) : bytes_(data, size) {}

  uint8_t U8() { return Has(1) ? bytes_[pos_++] : Fail<uint8_t>(); }
  uint16_t U16() { return Has(2) ? Advance(2, LoadLE16(&bytes_[pos_])) : Fail<uint16_t>(); }
  uint32_t U32() { return Has(4) ? Advance(4, LoadLE32(&bytes_[pos_])) : Fail<uint32_t>(); }
  uint64_t U64() { return Has(8) ? Advance(8, LoadLE64(&bytes_[pos_])) : Fail<uint64_t>(); }
  int16_t I16() { return int16_t(U16()); }
  int32_t I32() { return int32_t(U32()); }
  int64_t I64() { return int64_t(U64()); }
  // An IEEE 754 double stored as its 64 bits.
  double F64() {
    uint64_t bits = U64();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  void Skip(size_t n) {
    if (Has(n)) {
      pos_ += n;
    } else {
      pos_ = bytes_.size();
      failed_ = true;
    }
  }
  std::span<const uint8_t> Bytes(size_t n) {
    if (!Has(n)) {
      Skip(n);
      return {};
    }
    auto s = bytes_.subspan(pos_, n);
    pos_ += n;
    return s;
  }

  size_t position() const { return pos_; }
  size_t remaining() const { return bytes_.size() - pos_; }
  bool failed() const { return failed_; }

 private:
  bool Has(size_t n) const { return n <= bytes_.size() - pos_; }
  template <class T>
  T Advance(size_t n, T v) {
    pos_ += n;
    return v;
  }
  template <class T>
  T Fail() {
    failed_ = true;
    pos_ = bytes_.size();
    return T(0);
  }

  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
  bool failed_ = false;
};

// Appends little-endian values to a byte vector; chunks get their size patched in
// when they end, with the odd-size pad byte RIFF requires.
class ByteWriter {
 public:
  explicit ByteWriter(std::vector<uint8_t>& out) : out_(out) {}

  void U8(uint8_t v) { out_.push_back(v); }
  void U16(uint16_t v) {
    size_t at = Grow(2);
    StoreLE16(&out_[at], v);
  }
  void U32(uint32_t v) {
    size_t at = Grow(4);
    StoreLE32(&out_[at], v);
  }
  void U64(uint64_t v) {
    size_t at = Grow(8);
    StoreLE64(&out_[at], v);
  }
  void I16(int16_t v) { U16(uint16_t(v)); }
  void I32(int32_t v) { U32(uint32_t(v)); }
  void I64(int64_t v) { U64(uint64_t(v)); }
  void F64(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    U64(bits);
  }
  void FourCC(uint32_t v) { U32(v); }
  void Bytes(std::span<const uint8_t> b) { out_.insert(out_.end(), b.begin(), b.end()); }
  void Zeros(size_t n) { out_.insert(out_.end(), n, 0); }

  // Writes id and a size placeholder; returns the offset to hand to EndChunk.
  size_t BeginChunk(uint32_t id) {
    U32(id);
    size_t at = out_.size();
    U32(0);
    return at;
  }
  // Writes "LIST", a size placeholder and the list type.
  size_t BeginList(uint32_t listId, uint32_t type) {
    size_t at = BeginChunk(listId);
    U32(type);
    return at;
  }
  void EndChunk(size_t sizeAt) {
    size_t size = out_.size() - sizeAt - 4;
    StoreLE32(&out_[sizeAt], uint32_t(size));
    if (size & 1) out_.push_back(0);
  }

  size_t size() const { return out_.size(); }

 private:
  size_t Grow(size_t n) {
    size_t at = out_.size();
    out_.resize(at + n);
    return at;
  }
  std::vector<uint8_t>& out_;
};

}  // namespace zembrel
