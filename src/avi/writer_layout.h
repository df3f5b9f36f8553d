#pragma once

// Where every chunk of a written AVI file goes, decided before its first byte is
// written: the chunks of all streams in order of time, the split into RIFF parts
// and the offset of every list and index. With all of it known in advance the
// file is written in one sequential pass with nothing to patch.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "avi/status.h"

namespace zembrel {

// What the writer keeps of one appended chunk.
struct StoredChunk {
  uint64_t location = 0;  // spool offset, offset of the only piece, or index of the first piece
  uint32_t size = 0;
  uint32_t source = 0;  // 0: the spool; n: the writer's n-th source file
  uint32_t pieceCount = 0;
  bool key = false;
};

struct LayoutStream {
  uint32_t scale = 0;
  uint32_t rate = 0;
  uint32_t start = 0;
  uint32_t sampleSize = 0;  // 0: every chunk is one sample
  std::span<const StoredChunk> chunks;
};

// Streams are numbered by one byte in the order and by two digits in chunk ids.
inline constexpr size_t kMaxLayoutStreams = 100;

struct Interleaving {
  // The stream of each chunk in file order; a stream's chunks keep their order.
  std::vector<uint8_t> order;
  // The most bytes (headers included) of the chunks starting within one second.
  uint64_t maxBytesPerSec = 0;
};

// Orders the chunks by start time, then stream number. A chunk starts at its
// first sample: samples before it times scale / rate, after the stream's start.
Result<Interleaving> Interleave(std::span<const LayoutStream> streams);

struct LayoutPart {
  size_t orderBegin = 0;
  size_t orderEnd = 0;
  std::vector<uint32_t> chunkCount;  // per stream
  std::vector<uint64_t> samples;     // per stream: samples of its chunks in this part
  uint64_t dataBytes = 0;            // the chunks, headers and pad bytes included

  // Set by PlaceParts.
  uint64_t offset = 0;  // of the RIFF header
  uint64_t bytes = 0;   // the whole part
  uint64_t moviOffset = 0;
  uint64_t moviBytes = 0;
  std::vector<uint64_t> indexOffset;  // per stream with chunks here: its ix## chunk (OpenDML)
  uint64_t idx1Offset = 0;            // first part only
};

struct Layout {
  bool openDml = false;
  std::vector<LayoutPart> parts;
  uint64_t totalBytes = 0;
};

// One part (AVI 1.0 with idx1) when the whole file stays under `partBytes`;
// otherwise OpenDML parts of about `partBytes` each, indexes included.
// `headerListBytes` is the size of the AVI 1.0 header list.
Layout SplitIntoParts(const Interleaving& interleaving, std::span<const LayoutStream> streams,
                      uint64_t headerListBytes, uint64_t partBytes);

// Sets every offset once the final header list size is known; fails when a part
// or list would not fit the 32-bit sizes of RIFF.
Status PlaceParts(Layout& layout, uint64_t headerListBytes);

}  // namespace zembrel
