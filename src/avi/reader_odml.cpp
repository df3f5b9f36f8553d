/*
 * Builds each stream's chunk index from its OpenDML indx data. The loader takes one stream at a
 * time: it parses the indx header, turns either the index chunks named by a super index or the
 * indx itself into a list of standard index parts, and holds the total count against the file
 * size. Only then does it read the entries and add them to the output. The order of the parts
 * becomes the order of chunks in the stream. The first error ends the load.
 */
#include "avi/reader_odml.h"

#include <algorithm>

#include "avi/byte_io.h"
#include "avi/chunk.h"
#include "avi/fourcc.h"

namespace zembrel {
namespace {

// Both kinds of index start with the same 24 bytes; the last 12 are the base
// offset of a standard index, reserved in a super index.
constexpr size_t kIndexHeaderBytes = 24;
constexpr uint8_t kIndexOfIndexes = 0x00;
constexpr uint8_t kIndexOfChunks = 0x01;
constexpr size_t kSuperEntryBytes = 16;
constexpr size_t kMinStandardEntryBytes = 8;
constexpr uint32_t kNotKeyBit = 0x80000000u;
// Base offsets beyond this lie past any file; capping them keeps sums exact.
constexpr uint64_t kMaxBaseOffset = uint64_t(1) << 62;
constexpr size_t kEntryBytesPerRead = 1 << 20;

struct IndexHeader {
  uint16_t longsPerEntry = 0;
  uint8_t subType = 0;
  uint8_t type = 0;
  uint32_t entries = 0;
  uint32_t chunkId = 0;
  uint64_t baseOffset = 0;
};

// Reads 20 of the 24 header bytes and leaves the last four alone. The caller must pass at least a
// full header.
IndexHeader ParseIndexHeader(std::span<const uint8_t> bytes) {
  ByteReader r(bytes);
  IndexHeader h;
  h.longsPerEntry = r.U16();
  h.subType = r.U8();
  h.type = r.U8();
  h.entries = r.U32();
  h.chunkId = r.U32();
  h.baseOffset = r.U64();
  return h;
}

struct SuperEntry {
  uint64_t offset = 0;  // of the ix## chunk header
  uint32_t size = 0;
  uint32_t duration = 0;
};

SuperEntry ParseSuperEntry(const uint8_t* p) {
  ByteReader r(p, kSuperEntryBytes);
  SuperEntry e;
  e.offset = r.U64();
  e.size = r.U32();
  e.duration = r.U32();
  return e;
}

// Where the entries of one standard index lie, in the file or in memory.
struct StandardIndex {
  uint64_t entriesOffset = 0;
  bool fromMemory = false;  // the indx chunk is itself the index
  // A view into the stream's indx bytes, which must outlive this part.
  std::span<const uint8_t> inMemory;
  uint32_t count = 0;
  // Bytes from one entry to the next; may exceed the 8 that are read from each.
  size_t stride = 0;
  uint64_t base = 0;
};

class OpenDmlLoader {
 public:
  OpenDmlLoader(const RandomAccessFile& file, const std::vector<bool>& alwaysKey)
      : file_(file), alwaysKey_(alwaysKey) {}

  Status LoadStream(int stream, const AviHeaderStream& header, AviStreamIndex& out);

 private:
  std::string Where(int stream) const {
    return file_.path() + ": stream " + std::to_string(stream) + ": ";
  }
  // `at` says where the index lies, for messages.
  Status CheckStandard(int stream, const IndexHeader& h, uint64_t bytesAfterHeader,
                       const std::string& at) const;
  Status CollectFromSuper(int stream, std::span<const uint8_t> indx, const IndexHeader& h,
                          std::vector<StandardIndex>& parts);
  Result<StandardIndex> ReadChunkHeader(int stream, const SuperEntry& e);
  Status AddEntries(int stream, const StandardIndex& part, AviStreamIndex& out) const;
  void AddBlock(int stream, std::span<const uint8_t> bytes, const StandardIndex& part,
                AviStreamIndex& out) const;

  const RandomAccessFile& file_;
  const std::vector<bool>& alwaysKey_;
  // Summed over the streams this loader handles, as they share the space of one file.
  uint64_t totalEntries_ = 0;
};

Status OpenDmlLoader::CheckStandard(int stream, const IndexHeader& h, uint64_t bytesAfterHeader,
                                    const std::string& at) const {
  if (h.type != kIndexOfChunks) {
    return Status::Error(Where(stream) + "OpenDML index" + at + " has index type " +
                         std::to_string(h.type) + ", a standard index expected");
  }
  // A stride under 8 would not hold the offset and size that AddBlock loads, and a stride of 0
  // would keep its loop from moving on.
  if (h.longsPerEntry * 4u < kMinStandardEntryBytes) {
    return Status::Error(Where(stream) + "OpenDML index" + at + " has entries of " +
                         std::to_string(h.longsPerEntry * 4) + " bytes");
  }
  // Widened to 64 bits, as a 32-bit count times a stride of up to 262140 bytes would overflow.
  // With 2 longs per entry, 100 entries need 800 bytes.
  if (uint64_t(h.entries) * h.longsPerEntry * 4 > bytesAfterHeader) {
    return Status::Error(Where(stream) + "OpenDML index" + at + " lists " +
                         std::to_string(h.entries) + " entries, more than it holds");
  }
  if (StreamOfChunkId(h.chunkId) != stream) {
    return Status::Error(Where(stream) + "OpenDML index" + at + " lists chunks '" +
                         FourCCToText(h.chunkId) + "' of another stream");
  }
  return Status::Ok();
}

Result<StandardIndex> OpenDmlLoader::ReadChunkHeader(int stream, const SuperEntry& e) {
  uint8_t bytes[kChunkHeaderBytes + kIndexHeaderBytes];
  std::string at = " at offset " + std::to_string(e.offset);
  // The offset is compared first so that the subtraction cannot wrap. Passing this test leaves at
  // least 32 bytes from the chunk's start, which the size test further down relies on for its own
  // subtraction.
  if (e.offset > file_.size() || file_.size() - e.offset < sizeof bytes) {
    return Status::Error(Where(stream) + "OpenDML index chunk" + at +
                         " lies past the end of the file");
  }
  if (Status s = file_.ReadAt(e.offset, bytes, sizeof bytes); !s) return s;
  uint32_t id = LoadLE32(bytes);
  uint32_t size = LoadLE32(bytes + 4);
  if (!IsIndexChunkId(id)) {
    return Status::Error(Where(stream) + "chunk '" + FourCCToText(id) + "'" + at +
                         " is not an OpenDML index chunk");
  }
  if (size < kIndexHeaderBytes) {
    return Status::Error(Where(stream) + "OpenDML index chunk" + at + " is " +
                         std::to_string(size) + " bytes, too few for its header");
  }
  if (size > file_.size() - e.offset - kChunkHeaderBytes) {
    return Status::Error(Where(stream) + "OpenDML index chunk" + at +
                         " is cut short by the end of the file");
  }
  IndexHeader h = ParseIndexHeader(std::span(bytes + kChunkHeaderBytes, kIndexHeaderBytes));
  if (Status s = CheckStandard(stream, h, size - kIndexHeaderBytes, at); !s) return s;
  StandardIndex part;
  part.entriesOffset = e.offset + sizeof bytes;
  part.count = h.entries;
  part.stride = size_t(h.longsPerEntry) * 4;
  part.base = std::min(h.baseOffset, kMaxBaseOffset);
  return part;
}

Status OpenDmlLoader::CollectFromSuper(int stream, std::span<const uint8_t> indx,
                                       const IndexHeader& h, std::vector<StandardIndex>& parts) {
  // Each index chunk takes at least its two headers in the file.
  uint64_t fileCanHold = file_.size() / (kChunkHeaderBytes + kIndexHeaderBytes);
  // A file of 3200 bytes can hold at most 100 index chunks of 32 bytes. LoadStream has made sure
  // that indx holds its 24-byte header, so the last subtraction cannot wrap.
  if (h.longsPerEntry * 4u != kSuperEntryBytes || h.entries > fileCanHold ||
      uint64_t(h.entries) * kSuperEntryBytes > indx.size() - kIndexHeaderBytes) {
    return Status::Error(Where(stream) + "OpenDML super index lists " + std::to_string(h.entries) +
                         " entries of " + std::to_string(h.longsPerEntry * 4) + " bytes in " +
                         std::to_string(indx.size()) + " bytes");
  }
  for (uint32_t i = 0; i < h.entries; ++i) {
    SuperEntry e = ParseSuperEntry(&indx[kIndexHeaderBytes + i * kSuperEntryBytes]);
    if (e.offset == 0) continue;  // a slot reserved but never filled
    Result<StandardIndex> part = ReadChunkHeader(stream, e);
    // One bad index chunk fails the whole load; leaving it out would shift the numbers of the
    // chunks after it.
    if (!part) return part.status();
    parts.push_back(*part);
  }
  return Status::Ok();
}

void OpenDmlLoader::AddBlock(int stream, std::span<const uint8_t> bytes, const StandardIndex& part,
                             AviStreamIndex& out) const {
  bool alwaysKey = alwaysKey_[size_t(stream)];
  for (size_t at = 0; at + part.stride <= bytes.size(); at += part.stride) {
    uint32_t offset = LoadLE32(&bytes[at]);
    uint32_t size = LoadLE32(&bytes[at + 4]);
    // A size field of 0x80000400 means 1024 bytes and no key frame, unless the stream is set to
    // always key. Offsets are not compared with the file size here; SampleExtents does that when
    // samples are asked for.
    out.Add(part.base + offset, size & ~kNotKeyBit, alwaysKey || !(size & kNotKeyBit));
  }
}

Status OpenDmlLoader::AddEntries(int stream, const StandardIndex& part, AviStreamIndex& out) const {
  uint64_t bytes = uint64_t(part.count) * part.stride;
  if (part.fromMemory) {
    AddBlock(stream, part.inMemory.first(size_t(bytes)), part, out);
    return Status::Ok();
  }
  // Rounded down to whole entries so that none is split between two reads: a stride of 12 gives
  // 87381 entries, or 1048572 bytes, per read. What is left for the last read is a whole number of
  // entries too.
  size_t perRead = std::max<size_t>(kEntryBytesPerRead / part.stride, 1) * part.stride;
  std::vector<uint8_t> block(size_t(std::min<uint64_t>(bytes, perRead)));
  for (uint64_t done = 0; done < bytes;) {
    size_t n = size_t(std::min<uint64_t>(bytes - done, block.size()));
    if (Status s = file_.ReadAt(part.entriesOffset + done, block.data(), n); !s) return s;
    AddBlock(stream, std::span(block.data(), n), part, out);
    done += n;
  }
  return Status::Ok();
}

Status OpenDmlLoader::LoadStream(int stream, const AviHeaderStream& header, AviStreamIndex& out) {
  if (!header.hasIndx) return Status::Error(Where(stream) + "no OpenDML index (indx)");
  std::span<const uint8_t> indx = header.indx;
  if (indx.size() < kIndexHeaderBytes) {
    return Status::Error(Where(stream) + "OpenDML index (indx) is " + std::to_string(indx.size()) +
                         " bytes, at least " + std::to_string(kIndexHeaderBytes) + " expected");
  }
  IndexHeader h = ParseIndexHeader(indx);
  std::vector<StandardIndex> parts;
  // Any type other than a super index takes the second path, where CheckStandard turns away what
  // is not a standard index.
  if (h.type == kIndexOfIndexes) {
    if (Status s = CollectFromSuper(stream, indx, h, parts); !s) return s;
  } else {
    std::string where = " (indx in the stream's header list)";
    if (Status s = CheckStandard(stream, h, indx.size() - kIndexHeaderBytes, where); !s) return s;
    StandardIndex part;
    part.fromMemory = true;
    part.inMemory = indx.subspan(kIndexHeaderBytes);
    part.count = h.entries;
    part.stride = size_t(h.longsPerEntry) * 4;
    part.base = std::min(h.baseOffset, kMaxBaseOffset);
    parts.push_back(part);
  }

  uint64_t entries = 0;
  for (const StandardIndex& part : parts) entries += part.count;
  // Added before the check, so the limit covers this stream and the ones loaded before it. A file
  // of 1000000 bytes can hold at most 125000 chunks, which also keeps a false count from driving a
  // huge Reserve below.
  totalEntries_ += entries;
  // Every chunk needs its 8-byte header in the file.
  if (totalEntries_ > file_.size() / kChunkHeaderBytes) {
    return Status::Error(Where(stream) + "OpenDML indexes list " + std::to_string(totalEntries_) +
                         " chunks, more than the file can hold");
  }
  out.Reserve(size_t(entries));
  for (const StandardIndex& part : parts) {
    if (Status s = AddEntries(stream, part, out); !s) return s;
  }
  return Status::Ok();
}

}  // namespace

// One loader serves all streams so that its running total spans them. `out` and `alwaysKey` are
// indexed by stream number and need an entry for each stream. A failure returns at once and leaves
// in `out` the entries added so far.
Status LoadOpenDmlIndexes(const RandomAccessFile& file, const std::vector<AviHeaderStream>& streams,
                          const std::vector<bool>& alwaysKey, std::vector<AviStreamIndex>& out) {
  OpenDmlLoader loader(file, alwaysKey);
  for (size_t s = 0; s < streams.size(); ++s) {
    if (Status st = loader.LoadStream(int(s), streams[s], out[s]); !st) return st;
  }
  return Status::Ok();
}

}  // namespace zembrel
