#pragma once

// The sample index of one stream: where each stored chunk lies in the file, its
// size and key flag, and, for audio, how many samples come before each chunk.
// Built once when a file is opened, then read-only, so several threads may ask
// it at once.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zembrel {

struct AviChunkRef {
  uint64_t offset = 0;  // of the chunk's payload, past its 8-byte header
  uint32_t size = 0;
  bool key = false;
};

class AviStreamIndex {
 public:
  // Building. `sampleSize` is the stream header's: 0 makes every chunk one
  // sample (video, VBR audio); otherwise a sample is `sampleSize` bytes of the
  // stream's bytes taken end to end.
  void Add(uint64_t offset, uint32_t size, bool key);
  void SetKey(size_t i, bool key) { chunks_[i].key = key; }
  void Finalize(uint32_t sampleSize);
  void Reserve(size_t chunks);

  size_t ChunkCount() const { return chunks_.size(); }
  const AviChunkRef& Chunk(size_t i) const { return chunks_[i]; }
  uint32_t SampleSize() const { return sampleSize_; }

  int64_t SampleCount() const { return sampleCount_; }
  uint64_t TotalBytes() const { return totalBytes_; }
  int64_t KeyCount() const { return int64_t(keys_.size()); }

  // Chunk holding `sample`, or -1 outside the stream.
  int64_t ChunkForSample(int64_t sample) const;
  // First sample of chunk i: with a sample size, the one its first byte belongs to.
  int64_t ChunkFirstSample(size_t i) const;
  // Bytes of the stream stored before chunk i: kept for a stream with a sample
  // size, summed chunk by chunk otherwise.
  uint64_t ChunkFirstByte(size_t i) const;
  // Nearest key sample at or before / at or after `sample`; -1 when none, and
  // for a `sample` outside the stream.
  int64_t KeyAtOrBefore(int64_t sample) const;
  int64_t KeyAtOrAfter(int64_t sample) const;

  // Memory the index holds, for the benchmark's bytes-per-sample figure.
  size_t MemoryBytes() const {
    return chunks_.capacity() * sizeof(AviChunkRef) + bytesBefore_.capacity() * sizeof(uint64_t) +
           keys_.capacity() * sizeof(int64_t);
  }

 private:
  std::vector<AviChunkRef> chunks_;
  std::vector<uint64_t> bytesBefore_;  // streams with a sample size only
  std::vector<int64_t> keys_;          // sample numbers of key chunks, ascending
  uint32_t sampleSize_ = 0;
  int64_t sampleCount_ = 0;
  uint64_t totalBytes_ = 0;
};

}  // namespace zembrel
