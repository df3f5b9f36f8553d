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

// Headers read in one gap between indexed chunks before giving up on it:
// padding and 'rec ' list headers are a few, damage is not worth a long walk.
constexpr int kGapHeadersRead = 16;
// Headers of neighbouring small chunks come many to a window.
constexpr size_t kWindowBytes = 64 << 10;

// The indexed chunks of all streams, in file order, one after another.
struct IndexedChunk {
  uint64_t offset;  // of the payload
  uint32_t size;
  size_t stream;
  size_t entry;
  bool operator>(const IndexedChunk& o) const { return offset > o.offset; }
};

// Walks the indexed chunks in file order: they must not overlap (a damaged
// entry usually points into the middle of a neighbour), and the bytes between
// them inside a movi list must hold no chunk of a stream that the index
// leaves out (entries lost, damaged or never written). Overlaps cost no
// reading; a gap costs a look at the headers it holds.
class FileOrderCheck {
 public:
  FileOrderCheck(const RandomAccessFile& file, const AviLayout& layout,
                 const std::vector<AviStreamIndex>& indexes, const std::string& indexName)
      : file_(file),
        layout_(layout),
        indexes_(indexes),
        indexName_(indexName),
        window_(file, std::max(kWindowBytes, kListHeaderBytes)) {}

  Status Run();

 private:
  Status Overlap(const IndexedChunk& c) const;
  // The movi list holding `offset`, or null.
  const AviMoviList* ListOf(uint64_t offset) const;
  // Looks for a chunk of a stream in [from, to) of `list`.
  Status CheckGap(uint64_t from, uint64_t to);

  const RandomAccessFile& file_;
  const AviLayout& layout_;
  const std::vector<AviStreamIndex>& indexes_;
  const std::string& indexName_;
  FileWindow window_;
};

Status FileOrderCheck::Overlap(const IndexedChunk& c) const {
  return Status::Error(file_.path() + ": " + indexName_ + " entry " + std::to_string(c.entry) +
                       " of stream " + std::to_string(c.stream) + " (offset " +
                       std::to_string(c.offset) + ") overlaps the chunk before it");
}

const AviMoviList* FileOrderCheck::ListOf(uint64_t offset) const {
  for (const AviMoviList& list : layout_.movi) {
    if (offset >= list.begin && offset < list.end) return &list;
  }
  return nullptr;
}

Status FileOrderCheck::CheckGap(uint64_t from, uint64_t to) {
  uint64_t pos = from;
  for (int read = 0; read < kGapHeadersRead && to > pos && to - pos >= kChunkHeaderBytes; ++read) {
    std::span<const uint8_t> header = window_.Get(pos, kListHeaderBytes);
    if (header.size() < kChunkHeaderBytes) return Status::Ok();
    uint32_t id = LoadLE32(header.data());
    uint32_t size = LoadLE32(header.data() + 4);
    // The chunks of a 'rec ' list are indexed one by one; step into it.
    if (id == fourcc::kList && header.size() >= kListHeaderBytes &&
        LoadLE32(header.data() + 8) == fourcc::kRec) {
      pos += kListHeaderBytes;
      continue;
    }
    if (!LooksLikeChunkId(id)) return Status::Ok();  // stray bytes: nothing to tell
    int stream = StreamOfChunkId(id);
    bool data = id != fourcc::kList && !IsIndexChunkId(id) && ChunkKindOf(id) != kPaletteChangeKind;
    if (data && stream >= 0 && size_t(stream) < indexes_.size() && size > 0 &&
        size <= to - pos - kChunkHeaderBytes) {
      return Status::Error(file_.path() + ": " + indexName_ + " leaves out the chunk '" +
                           FourCCToText(id) + "' of stream " + std::to_string(stream) +
                           " at offset " + std::to_string(pos) + " (" + std::to_string(size) +
                           " bytes)");
    }
    pos += ChunkSpan(size);
  }
  return Status::Ok();
}

Status FileOrderCheck::Run() {
  std::priority_queue<IndexedChunk, std::vector<IndexedChunk>, std::greater<IndexedChunk>> next;
  for (size_t s = 0; s < indexes_.size(); ++s) {
    if (indexes_[s].ChunkCount() == 0) continue;
    const AviChunkRef& c = indexes_[s].Chunk(0);
    next.push(IndexedChunk{c.offset, c.size, s, 0});
  }
  const AviMoviList* list = nullptr;  // holding the chunk before
  bool hasBefore = false;
  uint64_t end = 0;       // of the chunk before; some writers leave out the pad byte
  uint64_t freeFrom = 0;  // where the next chunk starts, pad byte and all
  while (!next.empty()) {
    IndexedChunk c = next.top();
    next.pop();
    if (hasBefore && c.offset < end + kChunkHeaderBytes) return Overlap(c);
    uint64_t header = c.offset >= kChunkHeaderBytes ? c.offset - kChunkHeaderBytes : 0;
    const AviMoviList* at = ListOf(header);
    if (at && at != list) {
      if (list) {
        if (Status s = CheckGap(freeFrom, list->end); !s) return s;
      }
      if (Status s = CheckGap(at->begin, header); !s) return s;
    } else if (at && hasBefore) {
      if (Status s = CheckGap(freeFrom, header); !s) return s;
    }
    if (at) list = at;
    hasBefore = true;
    end = c.offset + c.size;
    freeFrom = end + (c.size & 1);
    const AviStreamIndex& index = indexes_[c.stream];
    if (c.entry + 1 < index.ChunkCount()) {
      const AviChunkRef& n = index.Chunk(c.entry + 1);
      next.push(IndexedChunk{n.offset, n.size, c.stream, c.entry + 1});
    }
  }
  if (list) return CheckGap(freeFrom, list->end);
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
  if (std::all_of(indexes.begin(), indexes.end(), InFileOrder)) {
    // An index not kept in file order is left to the spot checks.
    if (Status s = FileOrderCheck(file, layout, indexes, indexName).Run(); !s) return s;
  }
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
