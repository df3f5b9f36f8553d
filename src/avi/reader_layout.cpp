/*
 * Walks the top-level chunks of a RIFF file and records where the header list, the movi lists and
 * the idx1 payload lie. Walk checks the RIFF header, covers the first part and then any AVIX
 * parts. Both use one chunk loop, which takes hdrl and idx1 from the first part only but movi
 * lists from any part. Ranges are clipped to the part they lie in. Results and warnings gather in
 * one layout that is moved out at the end, so a walker serves a single walk.
 */
#include "avi/reader_layout.h"

#include <algorithm>

#include "avi/byte_io.h"
#include "avi/chunk.h"
#include "avi/fourcc.h"

namespace zembrel {
namespace {

// Top-level chunks are few and far apart; a small window is enough.
constexpr size_t kWindowBytes = 4096;

struct ListHeader {
  uint32_t id = 0;
  uint32_t size = 0;
  uint32_t type = 0;  // only for RIFF and LIST
  bool complete = false;
};

// Near the end of the file the window can give fewer bytes than asked. With less than a chunk
// header `complete` stays false; with only a chunk header `type` stays 0.
ListHeader ReadListHeader(FileWindow& window, uint64_t offset) {
  ListHeader h;
  std::span<const uint8_t> bytes = window.Get(offset, kListHeaderBytes);
  if (bytes.size() < kChunkHeaderBytes) return h;
  h.id = LoadLE32(bytes.data());
  h.size = LoadLE32(bytes.data() + 4);
  if (bytes.size() >= kListHeaderBytes) h.type = LoadLE32(bytes.data() + 8);
  h.complete = true;
  return h;
}

std::string At(uint64_t offset) { return " at offset " + std::to_string(offset); }

class LayoutWalker {
 public:
  explicit LayoutWalker(const RandomAccessFile& file) : file_(file), window_(file, kWindowBytes) {}

  Result<AviLayout> Walk();

 private:
  // End of a RIFF part or movi list that says it is `size` bytes: a size of 0
  // is what a writer leaves before it finishes, so the part runs to `limit`.
  uint64_t EndOf(uint64_t offset, uint32_t size, uint64_t limit, const char* what);
  void WalkPart(uint64_t begin, uint64_t end, bool first);
  void NoteMovi(uint64_t offset, uint32_t size, uint64_t partEnd);
  void NoteIdx1(uint64_t offset, uint32_t size, uint64_t partEnd);
  void WalkFurtherParts(uint64_t offset);

  const RandomAccessFile& file_;
  FileWindow window_;
  AviLayout layout_;
  bool hasHdrl_ = false;
};

// The sum is taken in 64 bits, so a 32-bit size cannot wrap it. A part at offset 0 with size 500
// ends at 508, or at 400 when `limit` is 400.
uint64_t LayoutWalker::EndOf(uint64_t offset, uint32_t size, uint64_t limit, const char* what) {
  if (size == 0) {
    layout_.warnings.push_back(std::string(what) + At(offset) +
                               " has no size; taken to end at offset " + std::to_string(limit));
    return limit;
  }
  return std::min(offset + kChunkHeaderBytes + size, limit);
}

void LayoutWalker::NoteMovi(uint64_t offset, uint32_t size, uint64_t partEnd) {
  AviMoviList movi;
  movi.fourccOffset = offset + kChunkHeaderBytes;
  movi.end = EndOf(offset, size, partEnd, "movi list");
  // A list of size 2 at offset 100 ends at 110, before its first chunk could start at 112, so
  // `begin` is pulled back to `end`. ScanList subtracts the two unsigned and needs begin <= end.
  movi.begin = std::min(offset + kListHeaderBytes, movi.end);
  layout_.movi.push_back(movi);
  // Uses the declared size, as `movi.end` is already clipped. A size of 0 ends just past the chunk
  // header and so raises no second warning.
  uint64_t declaredEnd = offset + kChunkHeaderBytes + size;
  if (declaredEnd > file_.size()) {
    layout_.warnings.push_back("movi list" + At(offset) + " ends " +
                               std::to_string(declaredEnd - file_.size()) +
                               " bytes past the end of the file: the file is cut short");
  }
}

void LayoutWalker::NoteIdx1(uint64_t offset, uint32_t size, uint64_t partEnd) {
  layout_.hasIdx1 = true;
  layout_.idx1Begin = std::min(offset + kChunkHeaderBytes, partEnd);
  // An idx1 at offset 900 with size 160, in a part ending at 1000, gets a begin of 908 and a size
  // of 92, and is marked cut short.
  layout_.idx1Size = std::min<uint64_t>(size, partEnd - layout_.idx1Begin);
  layout_.idx1CutShort = layout_.idx1Size < size;
}

void LayoutWalker::WalkPart(uint64_t begin, uint64_t end, bool first) {
  if (begin >= end) return;
  // The early return above and the break below keep `pos` under `end`, so the unsigned subtraction
  // cannot wrap.
  for (uint64_t pos = begin; end - pos >= kChunkHeaderBytes;) {
    ListHeader h = ReadListHeader(window_, pos);
    if (!h.complete) break;
    uint64_t next = pos + ChunkSpan(h.size);
    bool isList = h.id == fourcc::kList && end - pos >= kListHeaderBytes;
    if (isList && h.type == fourcc::kHdrl && first && !hasHdrl_) {
      hasHdrl_ = true;
      layout_.hdrlBegin = pos + kListHeaderBytes;
      uint64_t listEnd = std::min(pos + kChunkHeaderBytes + h.size, end);
      layout_.hdrlSize = listEnd > layout_.hdrlBegin ? listEnd - layout_.hdrlBegin : 0;
    } else if (isList && h.type == fourcc::kMovi) {
      NoteMovi(pos, h.size, end);
      // Such a list takes the rest of the part, so no chunk header follows it.
      if (h.size == 0) break;
    } else if (h.id == fourcc::kIdx1 && first && !layout_.hasIdx1) {
      NoteIdx1(pos, h.size, end);
    }
    if (next >= end) break;
    pos = next;
  }
}

void LayoutWalker::WalkFurtherParts(uint64_t offset) {
  const uint64_t fileSize = file_.size();
  while (offset < fileSize && fileSize - offset >= kListHeaderBytes) {
    ListHeader h = ReadListHeader(window_, offset);
    if (h.id != fourcc::kRiff || h.type != fourcc::kAvix) {
      layout_.warnings.push_back(std::to_string(fileSize - offset) + " bytes" + At(offset) +
                                 " after the last RIFF part are not an AVIX part; ignored");
      return;
    }
    uint64_t end = EndOf(offset, h.size, fileSize, "RIFF AVIX part");
    WalkPart(offset + kListHeaderBytes, end, false);
    ++layout_.riffParts;
    if (h.size == 0) return;
    offset += ChunkSpan(h.size);
  }
}

Result<AviLayout> LayoutWalker::Walk() {
  ListHeader riff = ReadListHeader(window_, 0);
  if (file_.size() < kListHeaderBytes || riff.id != fourcc::kRiff || riff.type != fourcc::kAvi) {
    return Status::Error("not an AVI file: " + file_.path());
  }
  uint64_t end = EndOf(0, riff.size, file_.size(), "RIFF AVI part");
  WalkPart(kListHeaderBytes, end, true);
  layout_.riffParts = 1;
  if (riff.size != 0) WalkFurtherParts(ChunkSpan(riff.size));

  if (!hasHdrl_) return Status::Error(file_.path() + ": no header list (LIST hdrl)");
  if (layout_.movi.empty()) return Status::Error(file_.path() + ": no movi list (LIST movi)");
  return std::move(layout_);
}

}  // namespace

Result<AviLayout> ReadAviLayout(const RandomAccessFile& file) { return LayoutWalker(file).Walk(); }

}  // namespace zembrel
