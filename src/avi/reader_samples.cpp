// Reading samples of an opened file: the platform's stream read semantics on
// top of the per-stream index.

#include <algorithm>

#include "avi/reader.h"

namespace zembrel {
namespace {

std::string StreamText(const AviReader& reader, size_t stream) {
  return reader.path() + ": stream " + std::to_string(stream);
}

// Joins an extent to the one before it when they touch: 100 bytes at offset 1000 and then 50 at
// 1100 become 150 bytes at 1000. Extents before `firstNew` were there before the call and are not
// grown. Empty chunks add nothing.
void AppendExtent(std::vector<FileExtent>& out, size_t firstNew, uint64_t offset, uint64_t size) {
  if (size == 0) return;
  if (out.size() > firstNew && out.back().offset + out.back().size == offset) {
    out.back().size += size;
    return;
  }
  out.push_back(FileExtent{offset, size});
}

// Samples from `start` a read of `count` delivers, before any buffer limit: a
// negative count asks for what is convenient, the rest of the chunk holding
// `start`.
int64_t SamplesWanted(const AviStreamIndex& index, int64_t start, int64_t count) {
  // The caller has checked `start`, so at least one sample is left and the clamp below has a valid
  // range.
  int64_t left = index.SampleCount() - start;
  // Without a fixed sample size each chunk is one sample, and a read delivers one chunk at most,
  // whatever the count.
  if (index.SampleSize() == 0) return count == 0 ? 0 : 1;
  if (count >= 0) return std::min(count, left);
  size_t chunk = size_t(index.ChunkForSample(start));
  uint64_t chunkEnd = index.ChunkFirstByte(chunk) + index.Chunk(chunk).size;
  int64_t inChunk = int64_t(chunkEnd / index.SampleSize()) - start;
  // A sample may straddle two chunks. With 4-byte samples and a first chunk of 10 bytes, sample 2
  // starts at byte 8, and 10 / 4 - 2 gives 0; it is raised to 1 so that the read still moves on.
  return std::clamp<int64_t>(inChunk, 1, left);
}

// Appends the extents of `n` samples from `start`, all inside the stream.
void CollectExtents(const AviStreamIndex& index, int64_t start, int64_t n,
                    std::vector<FileExtent>& out) {
  size_t firstNew = out.size();
  if (index.SampleSize() == 0) {
    for (int64_t i = start; i < start + n; ++i) {
      const AviChunkRef& c = index.Chunk(size_t(i));
      AppendExtent(out, firstNew, c.offset, c.size);
    }
    return;
  }
  uint64_t byte = uint64_t(start) * index.SampleSize();
  uint64_t left = uint64_t(n) * index.SampleSize();
  for (size_t i = size_t(index.ChunkForSample(start)); left > 0 && i < index.ChunkCount(); ++i) {
    const AviChunkRef& c = index.Chunk(i);
    // Only the first chunk can have bytes to skip; after it `byte` stands at a chunk's start. A
    // 4-byte sample at byte 8 of a 10-byte chunk takes 2 bytes there and 2 from what follows.
    uint64_t skip = byte - index.ChunkFirstByte(i);
    if (skip >= c.size) continue;
    uint64_t take = std::min<uint64_t>(c.size - skip, left);
    AppendExtent(out, firstNew, c.offset + skip, take);
    byte += take;
    left -= take;
  }
}

}  // namespace

Status AviReader::CheckSample(size_t stream, int64_t start) const {
  if (stream >= streams_.size()) {
    return Status::Error(StreamText(*this, stream) + ": no such stream (the file has " +
                         std::to_string(streams_.size()) + ")");
  }
  int64_t count = streams_[stream].index.SampleCount();
  if (start < 0 || start >= count) {
    return Status::Error(StreamText(*this, stream) + ": sample " + std::to_string(start) +
                         " is outside the stream (" + std::to_string(count) + " samples)");
  }
  return Status::Ok();
}

Status AviReader::SampleExtents(size_t stream, int64_t start, int64_t count,
                                std::vector<FileExtent>& out) const {
  if (Status s = CheckSample(stream, start); !s) return s;
  const AviStreamIndex& index = streams_[stream].index;
  if (count <= 0) return Status::Ok();
  int64_t n = std::min(count, index.SampleCount() - start);
  size_t firstNew = out.size();
  CollectExtents(index, start, n, out);
  for (size_t i = firstNew; i < out.size(); ++i) {
    const FileExtent& e = out[i];
    // Compares by subtraction, as offset plus size could overflow.
    if (e.offset <= file_->size() && e.size <= file_->size() - e.offset) continue;
    Status error = Status::Error(StreamText(*this, stream) + ": samples " + std::to_string(start) +
                                 " to " + std::to_string(start + n - 1) + ": " +
                                 std::to_string(e.size) + " bytes at offset " +
                                 std::to_string(e.offset) + " lie past the end of the file (" +
                                 std::to_string(file_->size()) + " bytes)");
    // Drops this call's extents and leaves those the caller already had.
    out.resize(firstNew);
    return error;
  }
  return Status::Ok();
}

Status AviReader::ReadSamples(size_t stream, int64_t start, int64_t count, uint8_t* buffer,
                              size_t bufferSize, int64_t* bytesRead, int64_t* samplesRead) const {
  int64_t ignoredBytes = 0;
  int64_t ignoredSamples = 0;
  // Both counts are cleared first and set only on success, so a failed call reports 0 for each
  // even if part of the buffer was written.
  if (!bytesRead) bytesRead = &ignoredBytes;
  if (!samplesRead) samplesRead = &ignoredSamples;
  *bytesRead = 0;
  *samplesRead = 0;
  if (Status s = CheckSample(stream, start); !s) return s;
  const AviStreamIndex& index = streams_[stream].index;
  int64_t n = SamplesWanted(index, start, count);
  uint64_t sampleBytes = index.SampleSize() ? index.SampleSize() : index.Chunk(size_t(start)).size;
  // With a fixed sample size the read shrinks to what the buffer holds: 10 bytes take two 4-byte
  // samples. A sample that is a whole chunk is not split and fails below if it does not fit.
  if (buffer && index.SampleSize() > 0) n = std::min<int64_t>(n, int64_t(bufferSize / sampleBytes));
  uint64_t bytes = uint64_t(n) * sampleBytes;
  // A null buffer skips the size check and the read, so the call just reports how many bytes and
  // samples it would deliver. An empty chunk is no error: it reads as one sample of 0 bytes.
  if (buffer && count != 0 && (n == 0 || bytes > bufferSize)) {
    return Status::Error(StreamText(*this, stream) + ": buffer too small for sample " +
                         std::to_string(start) + ": it needs " +
                         std::to_string(std::max<uint64_t>(bytes, sampleBytes)) +
                         " bytes, the buffer holds " + std::to_string(bufferSize));
  }
  if (buffer && n > 0) {
    std::vector<FileExtent> extents;
    if (Status s = SampleExtents(stream, start, n, extents); !s) return s;
    uint64_t done = 0;
    for (const FileExtent& e : extents) {
      if (Status s = file_->ReadAt(e.offset, buffer + done, size_t(e.size)); !s) {
        return Status::Error(StreamText(*this, stream) + ", sample " + std::to_string(start) +
                             ": " + s.message());
      }
      done += e.size;
    }
  }
  *bytesRead = int64_t(bytes);
  *samplesRead = n;
  return Status::Ok();
}

}  // namespace zembrel
