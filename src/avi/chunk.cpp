/*
 * Translates chunk ids to stream numbers and back, walks chunk headers in memory, and serves
 * ranges of a file from a buffer. Ids are little-endian words, so the first character is the
 * lowest byte. The walker and the window may return fewer bytes than asked for, so callers must
 * check the length.
 */
#include "avi/chunk.h"

#include <algorithm>

#include "avi/byte_io.h"

namespace zembrel {
namespace {

int HexDigit(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

uint8_t CharAt(uint32_t id, int i) { return uint8_t(id >> (8 * i)); }

char HexChar(int v) { return char(v < 10 ? '0' + v : 'A' + v - 10); }

}  // namespace

int StreamOfChunkId(uint32_t id) {
  int high = HexDigit(CharAt(id, 0));
  int low = HexDigit(CharAt(id, 1));
  if (high < 0 || low < 0) return -1;
  // "1A" gives 1 * 16 + 10 = 26.
  return high * 16 + low;
}

bool IsIndexChunkId(uint32_t id) {
  auto is = [&](int i, char c) { return CharAt(id, i) == uint8_t(c); };
  return (is(0, 'i') && is(1, 'x')) || (is(2, 'i') && is(3, 'x'));
}

bool LooksLikeChunkId(uint32_t id) {
  for (int i = 0; i < 4; ++i) {
    uint8_t c = CharAt(id, i);
    if (c < 0x20 || c >= 0x7F) return false;
  }
  return true;
}

uint32_t StreamChunkId(int stream, uint16_t kind) {
  // Only the low eight bits of the number survive, so stream 256 would come out as "00".
  return uint32_t(uint8_t(HexChar((stream >> 4) & 15))) |
         (uint32_t(uint8_t(HexChar(stream & 15))) << 8) | (uint32_t(kind) << 16);
}

bool MemoryChunkWalker::Next(MemoryChunk& chunk) {
  // pos_ never passes the end, so this unsigned subtraction cannot wrap.
  if (bytes_.size() - pos_ < kChunkHeaderBytes) return false;
  const uint8_t* header = bytes_.data() + pos_;
  chunk.id = LoadLE32(header);
  chunk.size = LoadLE32(header + 4);
  chunk.offset = pos_;
  size_t payloadAt = pos_ + kChunkHeaderBytes;
  size_t available = bytes_.size() - payloadAt;
  chunk.payload = bytes_.subspan(payloadAt, std::min<uint64_t>(chunk.size, available));
  // A 3-byte payload advances 8 + 3 + 1 = 12; a larger claimed size stops at the end.
  uint64_t next = uint64_t(pos_) + ChunkSpan(chunk.size);
  pos_ = size_t(std::min<uint64_t>(next, bytes_.size()));
  return true;
}

FileWindow::FileWindow(const RandomAccessFile& file, size_t windowBytes)
    : file_(file), buffer_(windowBytes) {}

std::span<const uint8_t> FileWindow::Get(uint64_t offset, size_t size) {
  size = std::min(size, buffer_.size());
  // Each subtraction is guarded by the test before it, and no sum can overflow.
  bool inside =
      offset >= start_ && offset - start_ <= filled_ && size <= filled_ - (offset - start_);
  if (!inside) {
    start_ = offset;
    filled_ = offset < file_.size() ? file_.ReadSome(offset, buffer_.data(), buffer_.size()) : 0;
  }
  size_t at = size_t(offset - start_);
  return std::span<const uint8_t>(buffer_.data() + at, std::min(size, filled_ - at));
}

}  // namespace zembrel
