/*
 * Turns the header list, list and chunk starts and the indexes into bytes in memory; writing them
 * to a file is left to the caller. Nested chunks are built by keeping the position a Begin call
 * returns and handing it to EndChunk, inner chunks before the list around them. The two index
 * builders work in the order start, one Add per chunk, Finish, and keep one growing buffer between
 * those calls. Both turn absolute file offsets into 32-bit ones relative to a base, and refuse a
 * chunk that lies out of reach.
 */
#include "avi/writer_headers.h"

#include <cassert>
#include <string>

#include "avi/byte_io.h"
#include "avi/fourcc.h"

namespace zembrel {
namespace {

constexpr uint8_t kIndexOfIndexes = 0;
constexpr uint8_t kIndexOfChunks = 1;
constexpr uint32_t kNonKeyBit = 0x80000000u;
// dmlh holds the total frame count and room other writers reserve; readers
// expect the full size.
constexpr size_t kDmlhBytes = 248;

uint32_t Code(char a, char b, char c, char d) {
  return uint32_t(uint8_t(a)) | (uint32_t(uint8_t(b)) << 8) | (uint32_t(uint8_t(c)) << 16) |
         (uint32_t(uint8_t(d)) << 24);
}

// Stream ids carry two decimal digits: stream 7 gives "07" and stream 12 gives "12". The numbers 0
// to 99 therefore get distinct ids.
char Tens(int stream) { return char('0' + (stream / 10) % 10); }
char Ones(int stream) { return char('0' + stream % 10); }

void AppendChunk(ByteWriter& w, uint32_t id, std::span<const uint8_t> payload) {
  size_t at = w.BeginChunk(id);
  w.Bytes(payload);
  w.EndChunk(at);
}

// The fixed fields take 24 bytes and each entry 16, the four longs declared first. The chunk's
// size thus follows from the entry count alone, which is what lets room be reserved before any
// entry is known.
void AppendSuperIndex(ByteWriter& w, const HeaderStream& stream) {
  size_t at = w.BeginChunk(fourcc::kIndx);
  w.U16(4);  // longs per entry
  w.U8(0);   // sub type
  w.U8(kIndexOfIndexes);
  w.U32(uint32_t(stream.superIndex.size()));
  w.FourCC(stream.chunkId);
  w.Zeros(12);  // reserved
  for (const SuperIndexEntry& e : stream.superIndex) {
    w.U64(e.offset);
    w.U32(e.size);
    w.U32(e.duration);
  }
  w.EndChunk(at);
}

void AppendStreamList(ByteWriter& w, const HeaderStream& stream, bool openDml) {
  size_t at = w.BeginList(fourcc::kList, fourcc::kStrl);
  AppendChunk(w, fourcc::kStrh, SerializeStreamHeader(stream.info));
  AppendChunk(w, fourcc::kStrf, stream.format);
  // An unnamed stream gets no strn chunk. For a named one the closing zero is part of the data, so
  // a name of 5 characters makes 6 data bytes.
  if (!stream.info.name.empty()) {
    size_t name = w.BeginChunk(fourcc::kStrn);
    w.Bytes(std::span(reinterpret_cast<const uint8_t*>(stream.info.name.data()),
                      stream.info.name.size()));
    w.U8(0);
    w.EndChunk(name);
  }
  if (openDml) AppendSuperIndex(w, stream);
  w.EndChunk(at);
}

void AppendOdmlList(ByteWriter& w, uint32_t totalFrames) {
  size_t at = w.BeginList(fourcc::kList, fourcc::kOdml);
  size_t dmlh = w.BeginChunk(fourcc::kDmlh);
  w.U32(totalFrames);
  // The frame count already takes 4 of the 248 bytes, which leaves 244 zeros.
  w.Zeros(kDmlhBytes - 4);
  w.EndChunk(dmlh);
  w.EndChunk(at);
}

}  // namespace

uint32_t StreamChunkId(int stream, const char (&kind)[3]) {
  return Code(Tens(stream), Ones(stream), kind[0], kind[1]);
}

uint32_t StandardIndexChunkId(int stream) { return Code('i', 'x', Tens(stream), Ones(stream)); }

std::vector<uint8_t> SerializeHeaderList(const HeaderList& list) {
  std::vector<uint8_t> out;
  ByteWriter w(out);
  size_t at = w.BeginList(fourcc::kList, fourcc::kHdrl);
  AppendChunk(w, fourcc::kAvih, SerializeMainHeader(list.main));
  for (const HeaderStream& stream : list.streams) AppendStreamList(w, stream, list.openDml);
  if (list.openDml) AppendOdmlList(w, list.dmlTotalFrames);
  w.EndChunk(at);
  return out;
}

Result<std::vector<uint8_t>> SerializeHeaderList(const HeaderList& list, uint64_t bytes) {
  std::vector<uint8_t> out = SerializeHeaderList(list);
  if (out.size() == bytes) return out;
  // A gap can only be filled when a JUNK header fits in it. With a list of 1000 bytes, a target of
  // 1005 fails, while 1008 works with an empty JUNK chunk.
  if (out.size() + kChunkHeaderBytes > bytes) {
    return Status::Error("the header list takes " + std::to_string(out.size()) +
                         " bytes, more than the " + std::to_string(bytes) + " reserved for it");
  }
  ByteWriter w(out);
  size_t junk = w.BeginChunk(fourcc::kJunk);
  // The JUNK header is in `out` by now, so the zeros cover just the rest: for 1000 bytes padded to
  // 1100, out.size() is 1008 and 92 zeros follow.
  w.Zeros(size_t(bytes) - out.size());
  w.EndChunk(junk);
  // The JUNK chunk was added after the list had been closed, so the list's size is stored again to
  // take it in. The id and size fields, 8 bytes, are not counted.
  StoreLE32(&out[4], uint32_t(out.size() - 8));
  return out;
}

uint64_t ReservedHeaderListBytes(HeaderList list, size_t parts) {
  list.openDml = true;
  // The list is a copy, so the caller's super indexes stay as they are. Default entries will do,
  // since only their number affects the size.
  for (HeaderStream& stream : list.streams) stream.superIndex.resize(parts);
  return SerializeHeaderList(list).size();
}

std::array<uint8_t, 12> ListStart(uint32_t listId, uint32_t type, uint64_t listBytes) {
  assert(listBytes >= kListHeaderBytes && listBytes - 8 <= UINT32_MAX);
  std::array<uint8_t, 12> out;
  StoreLE32(&out[0], listId);
  // A list with nothing in it has listBytes 12 and stores 4, the type field alone.
  StoreLE32(&out[4], uint32_t(listBytes - 8));
  StoreLE32(&out[8], type);
  return out;
}

std::array<uint8_t, 8> ChunkStart(uint32_t id, uint32_t size) {
  std::array<uint8_t, 8> out;
  StoreLE32(&out[0], id);
  StoreLE32(&out[4], size);
  return out;
}

Idx1Builder::Idx1Builder(uint64_t moviTypeOffset, size_t entries)
    : moviTypeOffset_(moviTypeOffset) {
  bytes_.reserve(size_t(Idx1Bytes(entries)));
  ByteWriter w(bytes_);
  sizeAt_ = w.BeginChunk(fourcc::kIdx1);
}

Status Idx1Builder::Add(uint32_t chunkId, bool key, uint64_t chunkOffset, uint32_t size) {
  uint64_t relative = chunkOffset - moviTypeOffset_;
  // The unsigned subtraction wraps for a chunk before the base, so that case needs its own test. A
  // chunk right after the movi type field gets the relative offset 4.
  if (chunkOffset < moviTypeOffset_ || relative > UINT32_MAX) {
    return Status::Error("idx1: chunk at byte " + std::to_string(chunkOffset) +
                         " lies outside the 4 GiB after the movi list at byte " +
                         std::to_string(moviTypeOffset_));
  }
  ByteWriter w(bytes_);
  w.FourCC(chunkId);
  w.U32(key ? kAviIfKeyFrame : 0);
  w.U32(uint32_t(relative));
  w.U32(size);
  return Status::Ok();
}

const std::vector<uint8_t>& Idx1Builder::Finish() {
  ByteWriter(bytes_).EndChunk(sizeAt_);
  return bytes_;
}

void StandardIndexBuilder::Start(int stream, uint32_t chunkId, uint64_t baseOffset,
                                 size_t entries) {
  stream_ = stream;
  baseOffset_ = baseOffset;
  entries_ = 0;
  // Clearing the buffer and the count lets one builder serve several indexes in turn.
  bytes_.clear();
  bytes_.reserve(size_t(StandardIndexBytes(entries)));
  ByteWriter w(bytes_);
  sizeAt_ = w.BeginChunk(StandardIndexChunkId(stream));
  w.U16(2);  // longs per entry
  w.U8(0);   // sub type
  w.U8(kIndexOfChunks);
  countAt_ = w.size();
  w.U32(0);  // entries in use, set by Finish
  w.FourCC(chunkId);
  w.U64(baseOffset);
  w.U32(0);  // reserved
}

Status StandardIndexBuilder::Add(uint64_t dataOffset, uint32_t size, bool key) {
  uint64_t relative = dataOffset - baseOffset_;
  if (dataOffset < baseOffset_ || relative > UINT32_MAX) {
    return Status::Error("ix index of stream " + std::to_string(stream_) + ": chunk at byte " +
                         std::to_string(dataOffset) + " lies outside the 4 GiB after byte " +
                         std::to_string(baseOffset_));
  }
  // Bit 31 of the stored size is the non-key flag, so a size that uses it could not be told from a
  // flagged one. A non-key chunk of 0x100 bytes is stored as 0x80000100.
  if (size & kNonKeyBit) {
    return Status::Error("ix index of stream " + std::to_string(stream_) + ": chunk at byte " +
                         std::to_string(dataOffset) + " has " + std::to_string(size) +
                         " bytes, more than the index can hold");
  }
  ByteWriter w(bytes_);
  w.U32(uint32_t(relative));
  w.U32(key ? size : (size | kNonKeyBit));
  ++entries_;
  return Status::Ok();
}

const std::vector<uint8_t>& StandardIndexBuilder::Finish() {
  // The count comes from the Add calls that succeeded, not from the `entries` given to Start,
  // which only sizes the reservation.
  StoreLE32(&bytes_[countAt_], uint32_t(entries_));
  ByteWriter(bytes_).EndChunk(sizeAt_);
  return bytes_;
}

}  // namespace zembrel
