#pragma once

// The bytes the AVI writer puts around the chunk data: the header list (avih,
// one strl per stream, odml), the starts of RIFF parts, lists and chunks, and
// the indexes (idx1, and OpenDML's indx and ix##). Sizes the layout plans with
// are given here too, next to the code that produces those bytes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "avi/status.h"
#include "avi/structs.h"

namespace zembrel {

inline constexpr uint64_t kChunkHeaderBytes = 8;
inline constexpr uint64_t kListHeaderBytes = 12;  // id, size, list type

// Bytes a chunk of `size` data bytes takes, header and pad byte included.
constexpr uint64_t StoredChunkBytes(uint64_t size) { return kChunkHeaderBytes + size + (size & 1); }
constexpr uint64_t Idx1Bytes(uint64_t entries) { return kChunkHeaderBytes + 16 * entries; }
constexpr uint64_t StandardIndexBytes(uint64_t entries) {
  return kChunkHeaderBytes + 24 + 8 * entries;
}

// "NNxx": the id of stream `stream`'s chunks of kind `kind` ("dc", "db", "wb", "tx").
uint32_t StreamChunkId(int stream, const char (&kind)[3]);
// "ix" + two digits: the id of a stream's OpenDML standard index chunk.
uint32_t StandardIndexChunkId(int stream);

// Where one of a stream's ix## chunks lies and how many samples it covers.
struct SuperIndexEntry {
  uint64_t offset = 0;  // of the ix## chunk header
  uint32_t size = 0;    // of the whole ix## chunk
  uint32_t duration = 0;
};

struct HeaderStream {
  AviStreamInfo info;  // as stored: length and buffer size already filled in
  std::span<const uint8_t> format;
  uint32_t chunkId = 0;
  std::vector<SuperIndexEntry> superIndex;  // OpenDML only
};

struct HeaderList {
  AviMainHeader main;
  std::vector<HeaderStream> streams;
  bool openDml = false;
  uint32_t dmlTotalFrames = 0;  // frames of the first video stream over all parts
};

// LIST hdrl, whole. Its size depends only on the streams' formats, names and
// super index entry counts, not on the values in them.
std::vector<uint8_t> SerializeHeaderList(const HeaderList& list);
// The same, padded with a JUNK chunk at its end to exactly `bytes`; fails when
// the list is larger, or smaller by less than a JUNK chunk's header.
Result<std::vector<uint8_t>> SerializeHeaderList(const HeaderList& list, uint64_t bytes);
// Room for the header list of a file whose length is not yet known: the
// streams as they are, OpenDML with `parts` super index entries each.
uint64_t ReservedHeaderListBytes(HeaderList list, size_t parts);

// The start of a RIFF part or a list: id, size, type. `listBytes` counts the
// whole list, these 12 bytes included; it must fit a 32-bit size.
std::array<uint8_t, 12> ListStart(uint32_t listId, uint32_t type, uint64_t listBytes);
std::array<uint8_t, 8> ChunkStart(uint32_t id, uint32_t size);

// idx1 of the first RIFF part; offsets relative to the movi list's type field.
class Idx1Builder {
 public:
  Idx1Builder(uint64_t moviTypeOffset, size_t entries);
  // `chunkOffset` is where the chunk's header lies in the file.
  Status Add(uint32_t chunkId, bool key, uint64_t chunkOffset, uint32_t size);
  // The whole chunk; Add may not be called afterwards.
  const std::vector<uint8_t>& Finish();

 private:
  uint64_t moviTypeOffset_;
  std::vector<uint8_t> bytes_;
  size_t sizeAt_;
};

// One ix## chunk: a stream's chunks in one RIFF part, offsets relative to
// `baseOffset` pointing at chunk data; bit 31 of a size marks a non-key chunk.
class StandardIndexBuilder {
 public:
  void Start(int stream, uint32_t chunkId, uint64_t baseOffset, size_t entries);
  // `dataOffset` is where the chunk's data (past its header) lies in the file.
  Status Add(uint64_t dataOffset, uint32_t size, bool key);
  const std::vector<uint8_t>& Finish();
  size_t entries() const { return entries_; }

 private:
  int stream_ = 0;
  uint64_t baseOffset_ = 0;
  size_t entries_ = 0;
  size_t countAt_ = 0;
  size_t sizeAt_ = 0;
  std::vector<uint8_t> bytes_;
};

}  // namespace zembrel
