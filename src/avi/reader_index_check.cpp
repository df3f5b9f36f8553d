#include "avi/reader_index_check.h"

#include <algorithm>
#include <functional>
#include <queue>

#include "avi/byte_io.h"
#include "avi/chunk.h"
#include "avi/fourcc.h"

namespace zembrel {
namespace {

// Entries compared per stream: the first, the last and a spread between.
constexpr size_t kCheckedEntries = 8;

bool LiesInFile(const RandomAccessFile& file, const AviChunkRef& c) {
  return c.offset <= file.size() && c.size <= file.size() - c.offset;
}

// Checks the chunk header before an entry's payload; `inFile` says whether
// there was one to check (an entry past the end fails when it is read).
Status CheckEntry(const RandomAccessFile& file, int stream, const AviChunkRef& c,
                  const std::string& indexName, bool& inFile) {
  uint8_t header[kChunkHeaderBytes];
  bool hasHeader = c.offset >= kChunkHeaderBytes;
  inFile = !hasHeader || c.offset - kChunkHeaderBytes < file.size();
  if (hasHeader &&
      file.ReadSome(c.offset - kChunkHeaderBytes, header, sizeof header) < sizeof header) {
    inFile = false;
    return Status::Ok();
  }
  if (hasHeader) {
    uint32_t id = LoadLE32(header);
    uint32_t size = LoadLE32(header + 4);
    if (StreamOfChunkId(id) == stream && size == c.size) return Status::Ok();
  }
  return Status::Error(file.path() + ": " + indexName + " entry of stream " +
                       std::to_string(stream) + " (" + std::to_string(c.size) +
                       " bytes at offset " + std::to_string(c.offset) +
                       ") does not match the chunk stored there");
}

bool InFileOrder(const AviStreamIndex& index) {
  for (size_t i = 1; i < index.ChunkCount(); ++i) {
    if (index.Chunk(i).offset < index.Chunk(i - 1).offset) return false;
  }
  return true;
}

// The chunks of all streams, taken in file order, must not overlap: a damaged
// entry usually points into the middle of a neighbour. This costs no reading.
// An index not kept in file order is left alone.
Status CheckNoOverlap(const RandomAccessFile& file, const std::vector<AviStreamIndex>& indexes,
                      const std::string& indexName) {
  if (!std::all_of(indexes.begin(), indexes.end(), InFileOrder)) return Status::Ok();
  struct Cursor {
    uint64_t offset;
    size_t stream;
    size_t entry;
    bool operator>(const Cursor& o) const { return offset > o.offset; }
  };
  std::priority_queue<Cursor, std::vector<Cursor>, std::greater<Cursor>> next;
  for (size_t s = 0; s < indexes.size(); ++s) {
    if (indexes[s].ChunkCount() > 0) next.push(Cursor{indexes[s].Chunk(0).offset, s, 0});
  }
  bool hasBefore = false;
  uint64_t freeFrom = 0;  // where the chunk before ends
  while (!next.empty()) {
    Cursor c = next.top();
    next.pop();
    const AviChunkRef& chunk = indexes[c.stream].Chunk(c.entry);
    if (hasBefore && chunk.offset < freeFrom + kChunkHeaderBytes) {
      return Status::Error(file.path() + ": " + indexName + " entry " + std::to_string(c.entry) +
                           " of stream " + std::to_string(c.stream) + " (offset " +
                           std::to_string(chunk.offset) + ") overlaps the chunk before it");
    }
    hasBefore = true;
    freeFrom = chunk.offset + chunk.size;
    if (c.entry + 1 < indexes[c.stream].ChunkCount()) {
      next.push(Cursor{indexes[c.stream].Chunk(c.entry + 1).offset, c.stream, c.entry + 1});
    }
  }
  return Status::Ok();
}

Status CheckStream(const RandomAccessFile& file, int stream, const AviStreamIndex& index,
                   const std::string& indexName) {
  size_t n = index.ChunkCount();
  if (n == 0) return Status::Ok();
  size_t steps = std::min(n, kCheckedEntries);
  size_t inFile = 0;
  for (size_t k = 0; k < steps; ++k) {
    size_t i = steps == 1 ? 0 : k * (n - 1) / (steps - 1);
    bool checked = false;
    if (Status s = CheckEntry(file, stream, index.Chunk(i), indexName, checked); !s) return s;
    inFile += checked;
  }
  if (inFile > 0) return Status::Ok();
  return Status::Error(file.path() + ": " + indexName + " entries of stream " +
                       std::to_string(stream) +
                       " point past the end of the file (first at offset " +
                       std::to_string(index.Chunk(0).offset) + ")");
}

bool MoviHoldsChunks(const AviLayout& layout) {
  return std::any_of(layout.movi.begin(), layout.movi.end(),
                     [](const AviMoviList& m) { return m.end - m.begin >= kChunkHeaderBytes; });
}

// The furthest payload the index names inside the file, or 0 for none.
uint64_t FurthestEntry(const RandomAccessFile& file, const std::vector<AviStreamIndex>& indexes) {
  uint64_t furthest = 0;
  for (const AviStreamIndex& index : indexes) {
    for (size_t i = index.ChunkCount(); i-- > 0;) {
      const AviChunkRef& c = index.Chunk(i);
      if (!LiesInFile(file, c)) continue;
      furthest = std::max(furthest, c.offset);
      break;
    }
  }
  return furthest;
}

}  // namespace

Status CheckIndexAgainstFile(const RandomAccessFile& file, const AviLayout& layout,
                             const std::vector<AviStreamIndex>& indexes,
                             const std::string& indexName) {
  if (Status s = CheckNoOverlap(file, indexes, indexName); !s) return s;
  size_t chunks = 0;
  for (size_t s = 0; s < indexes.size(); ++s) {
    chunks += indexes[s].ChunkCount();
    if (Status st = CheckStream(file, int(s), indexes[s], indexName); !st) return st;
  }
  if (chunks == 0 && MoviHoldsChunks(layout)) {
    return Status::Error(file.path() + ": " + indexName + " lists no chunks");
  }
  // Each RIFF part has its own movi list; an index written before the last
  // part was finished does not reach it.
  if (layout.movi.size() > 1 && chunks > 0 &&
      FurthestEntry(file, indexes) < layout.movi.back().begin) {
    return Status::Error(file.path() + ": " + indexName +
                         " does not reach the last movi list (offset " +
                         std::to_string(layout.movi.back().begin) + ")");
  }
  return Status::Ok();
}

uint64_t CountEntriesPastEnd(const RandomAccessFile& file,
                             const std::vector<AviStreamIndex>& indexes) {
  uint64_t count = 0;
  for (const AviStreamIndex& index : indexes) {
    for (size_t i = 0; i < index.ChunkCount(); ++i) count += !LiesInFile(file, index.Chunk(i));
  }
  return count;
}

}  // namespace zembrel
