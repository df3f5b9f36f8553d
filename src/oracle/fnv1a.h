#pragma once

// FNV-1a, 64 bits: the metrics file's check sum and the digest of a movie's
// index. Both are stored in metrics files, so the values must never change.

#include <cstddef>
#include <cstdint>

namespace zembrel {

class Fnv1a {
 public:
  void Add(const uint8_t* data, size_t size) {
    for (size_t i = 0; i < size; ++i) AddByte(data[i]);
  }
  // The eight bytes of `value`, least significant first.
  void AddLE64(uint64_t value) {
    for (int i = 0; i < 8; ++i) AddByte(uint8_t(value >> (8 * i)));
  }
  uint64_t value() const { return hash_; }

 private:
  void AddByte(uint8_t byte) {
    hash_ ^= byte;
    hash_ *= 0x100000001b3ull;
  }
  uint64_t hash_ = 0xcbf29ce484222325ull;
};

inline uint64_t Fnv1aOf(const uint8_t* data, size_t size) {
  Fnv1a hash;
  hash.Add(data, size);
  return hash.value();
}

}  // namespace zembrel
