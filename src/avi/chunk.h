#pragma once

// RIFF chunk basics shared by the parts of the AVI reader: the ids of stream
// data chunks, a walk over chunks held in memory, and a window onto the file
// for walking chunks there without a system call per chunk header.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "avi/file_io.h"

namespace zembrel {

// A chunk starts with its id and the size of its payload, 8 bytes in all.
inline constexpr size_t kChunkHeaderBytes = 8;
// A list adds its type after the header.
inline constexpr size_t kListHeaderBytes = 12;

// Bytes a chunk takes in its parent: header, payload and the pad byte that
// follows an odd-sized payload.
inline uint64_t ChunkSpan(uint32_t size) { return kChunkHeaderBytes + uint64_t(size) + (size & 1); }

// Stream number of a data chunk id such as "01wb" (two hex digits), or -1.
int StreamOfChunkId(uint32_t id);
// The two characters after the stream number ("dc", "wb", ...), low byte first.
constexpr uint16_t ChunkKindOf(uint32_t id) { return uint16_t(id >> 16); }
constexpr uint16_t MakeChunkKind(const char (&s)[3]) {
  return uint16_t(uint8_t(s[0]) | (uint8_t(s[1]) << 8));
}
inline constexpr uint16_t kPaletteChangeKind = MakeChunkKind("pc");
// An OpenDML standard index chunk: "ix##", or "##ix" as some writers have it.
bool IsIndexChunkId(uint32_t id);
// All four characters printable: a chunk id rather than stray bytes.
bool LooksLikeChunkId(uint32_t id);
// The data chunk id of a stream: "00dc", "01wb", ... as the two-digit stream
// number followed by `kind`.
uint32_t StreamChunkId(int stream, uint16_t kind);

struct MemoryChunk {
  uint32_t id = 0;
  uint32_t size = 0;                 // as the header says
  size_t offset = 0;                 // of the header, in the walked bytes
  std::span<const uint8_t> payload;  // clipped to the walked bytes
  bool cutShort() const { return payload.size() < size; }
};

// The chunks one after another in a block of bytes; each step advances by at
// least a chunk header, so a walk always ends.
class MemoryChunkWalker {
 public:
  explicit MemoryChunkWalker(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  bool Next(MemoryChunk& chunk);

 private:
  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
};

// Reads the file through one window of bytes, refilled when a request falls
// outside it: walking small chunks costs one system call per window.
class FileWindow {
 public:
  FileWindow(const RandomAccessFile& file, size_t windowBytes);
  // Up to `size` bytes at `offset`, fewer at the end of the file; `size` is
  // at most the window. Valid until the next call.
  std::span<const uint8_t> Get(uint64_t offset, size_t size);

 private:
  const RandomAccessFile& file_;
  std::vector<uint8_t> buffer_;
  uint64_t start_ = 0;
  size_t filled_ = 0;
};

}  // namespace zembrel
