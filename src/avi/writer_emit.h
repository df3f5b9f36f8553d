#pragma once

// Writes the AVI file of a writer's streams: plans the layout, builds the
// headers, then writes every RIFF part front to back in one pass.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "avi/file_io.h"
#include "avi/reader.h"
#include "avi/status.h"
#include "avi/structs.h"
#include "avi/writer_layout.h"

namespace zembrel {

class AviSpool;

struct WriterStream {
  AviStreamInfo info;
  std::vector<uint8_t> format;
  std::vector<StoredChunk> chunks;
  uint64_t bytes = 0;
  uint32_t largestChunk = 0;

  // Only audio counts samples of a fixed size; other streams hold one per chunk.
  uint32_t SampleSize() const;
  int64_t Length() const;
};

// Where StoredChunk::source and StoredChunk::location point.
struct WriterSources {
  const AviSpool* spool = nullptr;
  std::span<const std::shared_ptr<const RandomAccessFile>> files;
  std::span<const FileExtent> pieces;
};

using EmitProgress = std::function<void(uint64_t done, uint64_t total)>;

Status EmitAviFile(OutputFile& out, std::span<const WriterStream> streams,
                   const WriterSources& sources, uint64_t partBytes, const EmitProgress& progress);

}  // namespace zembrel
