/*
 * Fills the per-stream chunk indexes from an idx1 table, or takes only key frame flags from it for
 * indexes that already hold chunks. Both jobs run through VisitEntries, which reads the table in
 * blocks, and StreamOf, which sorts out the entries that are not stream data. Load goes over the
 * table twice: first to count and check entries, then, once FindBase has settled what the offsets
 * count from, to add the chunks. TakeKeyFlags instead matches entries to known chunks by payload
 * offset and size, and adds none.
 */
#include "avi/reader_idx1.h"

#include <algorithm>
#include <unordered_map>

#include "avi/byte_io.h"
#include "avi/chunk.h"
#include "avi/fourcc.h"
#include "avi/structs.h"

namespace zembrel {
namespace {

constexpr size_t kEntryBytes = 16;
constexpr size_t kEntriesPerRead = 65536;
constexpr uint32_t kAviIfList = 0x1;

struct Idx1Entry {
  uint32_t id = 0;
  uint32_t flags = 0;
  uint32_t offset = 0;  // of the chunk header, from the base the file uses
  // Payload bytes, without the chunk header.
  uint32_t size = 0;
};

Idx1Entry ParseEntry(const uint8_t* p) {
  ByteReader r(p, kEntryBytes);
  Idx1Entry e;
  e.id = r.U32();
  e.flags = r.U32();
  e.offset = r.U32();
  e.size = r.U32();
  return e;
}

// Holds references only, so the file, layout and vectors passed in must outlive the loader.
class Idx1Loader {
 public:
  Idx1Loader(const RandomAccessFile& file, const AviLayout& layout,
             const std::vector<bool>& alwaysKey, std::vector<AviStreamIndex>& out)
      : file_(file), layout_(layout), alwaysKey_(alwaysKey), out_(out) {}

  Status Load(std::vector<std::string>& warnings);
  std::vector<size_t> TakeKeyFlags(const std::vector<bool>& wanted);

 private:
  template <class Visit>
  Status VisitEntries(Visit&& visit) const;
  // The stream of a chunk entry; kNotData for lists, palette changes and
  // index chunks, kNoStream for an entry naming no stream of the file.
  static constexpr int kNotData = -1;
  static constexpr int kNoStream = -2;
  int StreamOf(const Idx1Entry& e) const;
  bool ChunkAt(uint64_t base, const Idx1Entry& e) const;
  Result<uint64_t> FindBase(const Idx1Entry& first, std::vector<std::string>& warnings) const;

  const RandomAccessFile& file_;
  const AviLayout& layout_;
  const std::vector<bool>& alwaysKey_;
  std::vector<AviStreamIndex>& out_;
};

// Bytes after the last whole entry are ignored: a 40-byte table gives two entries. A failed read
// ends the walk, but entries from earlier blocks have been visited by then.
template <class Visit>
Status Idx1Loader::VisitEntries(Visit&& visit) const {
  uint64_t entries = layout_.idx1Size / kEntryBytes;
  std::vector<uint8_t> block(size_t(std::min<uint64_t>(entries, kEntriesPerRead)) * kEntryBytes);
  for (uint64_t done = 0; done < entries;) {
    // 100000 entries take two reads, of 65536 and then 34464 entries.
    size_t n = size_t(std::min<uint64_t>(entries - done, kEntriesPerRead));
    uint64_t at = layout_.idx1Begin + done * kEntryBytes;
    if (Status s = file_.ReadAt(at, block.data(), n * kEntryBytes); !s) return s;
    for (size_t i = 0; i < n; ++i) visit(ParseEntry(&block[i * kEntryBytes]));
    done += n;
  }
  return Status::Ok();
}

// Lists and index chunks are ruled out before the id is read as a stream number, so they are not
// mistaken for entries that name no stream, which make Load fail.
int Idx1Loader::StreamOf(const Idx1Entry& e) const {
  if ((e.flags & kAviIfList) || e.id == fourcc::kRec || e.id == fourcc::kList) return kNotData;
  if (ChunkKindOf(e.id) == kPaletteChangeKind || IsIndexChunkId(e.id)) return kNotData;
  int stream = StreamOfChunkId(e.id);
  return stream >= 0 && size_t(stream) < out_.size() ? stream : kNoStream;
}

// Id and size must both match the header in the file; a header cut off by the end of the file is
// no match.
bool Idx1Loader::ChunkAt(uint64_t base, const Idx1Entry& e) const {
  uint8_t header[kChunkHeaderBytes];
  if (file_.ReadSome(base + e.offset, header, sizeof header) < sizeof header) return false;
  return LoadLE32(header) == e.id && LoadLE32(header + 4) == e.size;
}

// Writers differ in what offsets count from, so the first data entry is tried against the file.
// With the movi type at 2000, an offset of 4 means a header at 2004, and an offset of 2004 means
// the same chunk counted from the file's start. The layout must hold at least one movi list.
Result<uint64_t> Idx1Loader::FindBase(const Idx1Entry& first,
                                      std::vector<std::string>& warnings) const {
  uint64_t movi = layout_.movi.front().fourccOffset;
  if (ChunkAt(movi, first)) return movi;
  if (ChunkAt(0, first)) {
    warnings.push_back("idx1 offsets count from the start of the file");
    return uint64_t(0);
  }
  return Status::Error(file_.path() + ": the first idx1 entry ('" + FourCCToText(first.id) +
                       "', offset " + std::to_string(first.offset) +
                       ") matches no chunk, counted from the movi list (offset " +
                       std::to_string(movi) + ") nor from the start of the file");
}

Status Idx1Loader::Load(std::vector<std::string>& warnings) {
  if (layout_.idx1CutShort) {
    return Status::Error(file_.path() + ": idx1 at offset " +
                         std::to_string(layout_.idx1Begin - kChunkHeaderBytes) +
                         " is cut short by the end of the file");
  }
  // The first pass changes no index, so a table refused before the second pass leaves them as they
  // were.
  std::vector<size_t> counts(out_.size(), 0);
  bool hasFirst = false;
  Idx1Entry first;
  uint64_t unnamed = 0;
  Idx1Entry firstUnnamed;
  Status read = VisitEntries([&](const Idx1Entry& e) {
    int stream = StreamOf(e);
    if (stream == kNoStream && unnamed++ == 0) firstUnnamed = e;
    if (stream < 0) return;
    if (!hasFirst) first = e;
    hasFirst = true;
    ++counts[size_t(stream)];
  });
  if (!read) return read;
  // A damaged id loses its chunk and renumbers every later sample of the
  // stream it belonged to: such an index is not trusted.
  if (unnamed > 0) {
    return Status::Error(file_.path() + ": " + std::to_string(unnamed) +
                         " idx1 entries name no stream of the file (the first '" +
                         FourCCToText(firstUnnamed.id) + "', offset " +
                         std::to_string(firstUnnamed.offset) + ")");
  }
  // A table without data entries is no error and leaves the indexes as they are; returning here
  // also avoids FindBase, which needs an entry to test.
  if (!hasFirst) return Status::Ok();

  Result<uint64_t> base = FindBase(first, warnings);
  if (!base) return base.status();
  for (size_t s = 0; s < out_.size(); ++s) out_[s].Reserve(counts[s]);
  read = VisitEntries([&](const Idx1Entry& e) {
    int stream = StreamOf(e);
    if (stream < 0) return;
    // For streams marked always key, the flag in the table is overruled.
    bool key = alwaysKey_[size_t(stream)] || (e.flags & kAviIfKeyFrame);
    // The index stores where the payload starts: base 2000 and offset 4 give 2012, past the 8-byte
    // chunk header. The base is 64 bits wide, so the sum does not wrap at 4 GiB.
    out_[size_t(stream)].Add(*base + e.offset + kChunkHeaderBytes, e.size, key);
  });
  return read;
}

// Returns, per stream, how many entries matched a chunk. Chunks without a matching entry keep the
// flag they had, and streams not wanted are left alone.
std::vector<size_t> Idx1Loader::TakeKeyFlags(const std::vector<bool>& wanted) {
  std::vector<size_t> taken(out_.size(), 0);
  if (layout_.movi.empty()) return taken;
  // Chunk by payload offset, per stream.
  std::vector<std::unordered_map<uint64_t, size_t>> chunks(out_.size());
  for (size_t s = 0; s < out_.size(); ++s) {
    if (!wanted[s]) continue;
    for (size_t i = 0; i < out_[s].ChunkCount(); ++i) chunks[s][out_[s].Chunk(i).offset] = i;
  }
  // No base is settled beforehand here: each entry is tried against both, movi first, and the size
  // must agree as well, so that a chance hit on an offset is less likely to set a wrong flag.
  const uint64_t bases[] = {layout_.movi.front().fourccOffset, 0};
  // A read that fails leaves the flags the scan gave.
  (void)VisitEntries([&](const Idx1Entry& e) {
    int stream = StreamOf(e);
    if (stream < 0 || !wanted[size_t(stream)]) return;
    AviStreamIndex& index = out_[size_t(stream)];
    for (uint64_t base : bases) {
      auto found = chunks[size_t(stream)].find(base + e.offset + kChunkHeaderBytes);
      if (found == chunks[size_t(stream)].end() || index.Chunk(found->second).size != e.size)
        continue;
      // Writes the flag either way, so an entry can also clear a key mark.
      index.SetKey(found->second, (e.flags & kAviIfKeyFrame) != 0);
      ++taken[size_t(stream)];
      return;
    }
  });
  return taken;
}

}  // namespace

std::vector<size_t> TakeIdx1KeyFlags(const RandomAccessFile& file, const AviLayout& layout,
                                     const std::vector<bool>& wanted,
                                     std::vector<AviStreamIndex>& indexes) {
  // Only fills the constructor's parameter, as TakeKeyFlags does not read it.
  std::vector<bool> alwaysKey(indexes.size(), false);
  return Idx1Loader(file, layout, alwaysKey, indexes).TakeKeyFlags(wanted);
}

Status LoadIdx1(const RandomAccessFile& file, const AviLayout& layout,
                const std::vector<bool>& alwaysKey, std::vector<AviStreamIndex>& out,
                std::vector<std::string>& warnings) {
  return Idx1Loader(file, layout, alwaysKey, out).Load(warnings);
}

}  // namespace zembrel
