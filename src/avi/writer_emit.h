#pragma once

// Writes the AVI file of a writer's streams: plans the layout, builds the
// headers, then writes every RIFF part front to back in one pass.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "avi/file_io.h"
#include "avi/reader.h"
#include "avi/status.h"
#include "avi/structs.h"
#include "avi/writer_headers.h"
#include "avi/writer_layout.h"

namespace zembrel {

class AviSpool;

struct WriterStream {
  AviStreamInfo info;
  std::vector<uint8_t> format;
  std::vector<StoredChunk> chunks;
  uint64_t bytes = 0;
  uint32_t largestChunk = 0;

  void Add(const StoredChunk& chunk) {
    chunks.push_back(chunk);
    bytes += chunk.size;
    if (chunk.size > largestChunk) largestChunk = chunk.size;
  }
  // Only audio counts samples of a fixed size; other streams hold one per chunk.
  uint32_t SampleSize() const;
  int64_t Length() const;
};

// Where StoredChunk::source and StoredChunk::location point.
struct WriterSources {
  const AviSpool* spool = nullptr;
  std::span<const std::shared_ptr<const RandomAccessFile>> files;
  std::span<const FileExtent> pieces;
  // Writing stops at the next chunk once this is set.
  const std::atomic<bool>* stop = nullptr;
};

using EmitProgress = std::function<void(uint64_t done, uint64_t total)>;

// What the headers say of the streams once all their chunks are known; shared
// by both ways of writing a file.
uint32_t DataChunkId(int number, const WriterStream& stream);
// The header as stored: length, buffer size and frame filled in.
AviStreamInfo StoredInfo(const WriterStream& stream);
// avih; `firstPartFrames` counts the first video stream's chunks in the first RIFF part.
AviMainHeader MainHeaderOf(std::span<const WriterStream> streams, uint64_t maxBytesPerSec,
                           bool openDml, uint32_t firstPartFrames);
// The header list without super index entries: each stream's come from its parts.
HeaderList HeaderListOf(std::span<const WriterStream> streams, std::span<const uint32_t> chunkIds,
                        bool openDml);
// The stream order by time of `streams`, as the layout plans it.
std::vector<LayoutStream> LayoutStreamsOf(std::span<const WriterStream> streams);

Status EmitAviFile(OutputFile& out, std::span<const WriterStream> streams,
                   const WriterSources& sources, uint64_t partBytes, const EmitProgress& progress);

}  // namespace zembrel
