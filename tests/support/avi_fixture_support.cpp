/*
 * Builds small AVI files in memory from a fixture description and offers helpers to find and
 * overwrite bytes in them. Build works out the number of RIFF parts, then writes each front to
 * back: headers in the first, then a movi list with its chunks and indexes. A Placed record per
 * chunk carries header offsets from WritePart to the index writers. The OpenDML super indexes sit
 * in the headers, ahead of the offsets they list, so they get reserved room and are filled in
 * after the last part.
 */
#include "support/avi_fixture_support.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "avi/byte_io.h"
#include "avi/fourcc.h"
#include "avi/structs.h"

namespace zembrel::test {
namespace {

constexpr uint32_t kKeyFlag = 0x10;
constexpr uint32_t kListFlag = 0x01;
// The polarity is opposite to idx1: an ix entry sets the top bit of its size when the chunk is not
// a key frame, while idx1 sets kKeyFlag when it is.
constexpr uint32_t kNotKeyBit = 0x80000000u;

uint32_t ChunkId(int stream, const char* kind) {
  // Two decimal digits of the stream number, then the kind: stream 3 with "dc" gives "03dc". The
  // digits hold only for streams 0 to 99.
  char id[5] = {char('0' + stream / 10), char('0' + stream % 10), kind[0], kind[1], 0};
  return TextToFourCC(id);
}

const char* KindOf(const AviFixture& f, const FixtureChunk& c) {
  if (c.kind) return c.kind;
  return f.streams[size_t(c.stream)].video ? "dc" : "wb";
}

std::vector<uint8_t> FormatOf(const FixtureStream& s) {
  std::vector<uint8_t> out;
  if (s.video) {
    BitmapInfoHeader h;
    h.width = 16;
    h.height = 16;
    h.bitCount = 24;
    h.compression = s.compression;
    h.sizeImage = 16 * 16 * 3;
    AppendBitmapInfoHeader(out, h);
    return out;
  }
  ByteWriter w(out);
  // A sample size of 0 counts as 1, so the block align is not zero. A size of 2 gives 16-bit mono
  // at 16000 bytes a second.
  uint16_t align = uint16_t(std::max<uint32_t>(s.sampleSize, 1));
  w.U16(1);  // PCM
  w.U16(1);
  w.U32(8000);
  w.U32(8000u * align);
  w.U16(align);
  w.U16(uint16_t(8 * align));
  w.U16(0);
  return out;
}

struct Placed {
  size_t chunk;
  uint64_t header;  // offset of the chunk header
  uint64_t rec;     // offset of its 'rec ' list header, with recLists
};

class Builder {
 public:
  explicit Builder(const AviFixture& f) : f_(f), w_(built_.bytes) {
    built_.payloadOffsets.resize(f.chunks.size());
  }
  BuiltAvi Build();

 private:
  bool openDml() const { return f_.index == FixtureIndex::kOpenDml; }
  void WriteHeaders();
  void WriteStreamList(size_t s);
  void WritePart(size_t first, size_t end, bool isFirstPart);
  void WriteIdx1(const std::vector<Placed>& placed, uint64_t moviFourcc);
  void WriteIx(size_t stream, const std::vector<Placed>& placed, uint64_t moviFourcc);
  void PatchSuperIndexes();
  void WriteEmptyLists() {
    for (int i = 0; i < 3; ++i) {
      w_.U32(fourcc::kList);
      w_.U32(0);
    }
  }

  const AviFixture& f_;
  // Must stay declared before w_, which is constructed over built_.bytes and appends to it.
  BuiltAvi built_;
  ByteWriter w_;
  std::vector<size_t> indxAt_;  // payload offset of each stream's indx
  std::vector<std::vector<std::pair<uint64_t, uint32_t>>> ixOf_;  // per stream: (offset, size)
  size_t parts_ = 1;
};

void Builder::WriteStreamList(size_t s) {
  const FixtureStream& st = f_.streams[s];
  size_t strl = w_.BeginList(fourcc::kList, fourcc::kStrl);
  AviStreamInfo info;
  info.fccType = st.video ? fourcc::kVids : fourcc::kAuds;
  info.fccHandler = st.video ? st.compression : 0;
  info.scale = 1;
  info.rate = st.video ? 25 : 8000;
  info.sampleSize = st.video ? 0 : st.sampleSize;
  uint64_t bytes = 0, chunks = 0;
  for (const FixtureChunk& c : f_.chunks) {
    if (c.stream != int(s) || std::string(KindOf(f_, c)) == "pc") continue;
    bytes += c.data.size();
    ++chunks;
  }
  // With a sample size the length counts samples, otherwise chunks: 100 and 60 bytes at sample
  // size 2 give 80.
  info.length = uint32_t(info.sampleSize ? bytes / info.sampleSize : chunks);
  size_t strh = w_.BeginChunk(fourcc::kStrh);
  w_.Bytes(SerializeStreamHeader(info));
  w_.EndChunk(strh);
  size_t strf = w_.BeginChunk(fourcc::kStrf);
  w_.Bytes(FormatOf(st));
  w_.EndChunk(strf);
  if (openDml()) {
    size_t indx = w_.BeginChunk(fourcc::kIndx);
    indxAt_[s] = w_.size();
    w_.U16(4);
    w_.U8(0);
    w_.U8(0);  // an index of indexes
    w_.U32(0);
    w_.U32(ChunkId(int(s), st.video ? "dc" : "wb"));
    w_.Zeros(12);
    // One 16-byte entry per part. parts_ must be final by now, because the room cannot grow once
    // later bytes are written.
    w_.Zeros(16 * parts_);
    w_.EndChunk(indx);
  }
  w_.EndChunk(strl);
}

void Builder::WriteHeaders() {
  size_t hdrl = w_.BeginList(fourcc::kList, fourcc::kHdrl);
  AviMainHeader main;
  main.microSecPerFrame = 40000;
  main.streams = uint32_t(f_.streams.size());
  main.width = 16;
  main.height = 16;
  main.flags = f_.index == FixtureIndex::kNone ? 0 : kAvifHasIndex;
  for (const FixtureChunk& c : f_.chunks) main.totalFrames += f_.streams[size_t(c.stream)].video;
  size_t avih = w_.BeginChunk(fourcc::kAvih);
  w_.Bytes(SerializeMainHeader(main));
  w_.EndChunk(avih);
  if (f_.emptyLists) WriteEmptyLists();
  indxAt_.assign(f_.streams.size(), 0);
  ixOf_.assign(f_.streams.size(), {});
  for (size_t s = 0; s < f_.streams.size(); ++s) WriteStreamList(s);
  if (openDml()) {
    size_t odml = w_.BeginList(fourcc::kList, fourcc::kOdml);
    size_t dmlh = w_.BeginChunk(fourcc::kDmlh);
    w_.U32(main.totalFrames);
    w_.Zeros(244);
    w_.EndChunk(dmlh);
    w_.EndChunk(odml);
  }
  w_.EndChunk(hdrl);
}

void Builder::WriteIdx1(const std::vector<Placed>& placed, uint64_t moviFourcc) {
  size_t idx1 = w_.BeginChunk(fourcc::kIdx1);
  // BeginChunk returns the offset of the size field, so the chunk header starts 4 bytes earlier.
  built_.idx1Offset = idx1 - 4;
  // Offsets count from the movi type field or, in the absolute variant, from the start of the
  // file. A chunk right after the type field gets 4 in the relative form.
  uint64_t base = f_.index == FixtureIndex::kIdx1Absolute ? 0 : moviFourcc;
  for (const Placed& p : placed) {
    const FixtureChunk& c = f_.chunks[p.chunk];
    if (f_.recLists) {
      w_.U32(fourcc::kRec);
      w_.U32(kListFlag);
      w_.U32(uint32_t(p.rec - base));
      // The list size covers its type, the chunk header, the data and the pad byte: 5 bytes of
      // data give 4 + 8 + 5 + 1 = 18.
      w_.U32(uint32_t(4 + 8 + c.data.size() + (c.data.size() & 1)));
    }
    w_.U32(ChunkId(c.stream, KindOf(f_, c)));
    w_.U32(c.key ? kKeyFlag : 0);
    w_.U32(uint32_t(p.header - base));
    w_.U32(uint32_t(c.data.size()));
  }
  w_.EndChunk(idx1);
}

void Builder::WriteIx(size_t stream, const std::vector<Placed>& placed, uint64_t moviFourcc) {
  std::vector<const Placed*> mine;
  for (const Placed& p : placed) {
    if (f_.chunks[p.chunk].stream == int(stream)) mine.push_back(&p);
  }
  char id[5] = {'i', 'x', char('0' + stream / 10), char('0' + stream % 10), 0};
  size_t ix = w_.BeginChunk(TextToFourCC(id));
  uint64_t at = ix - 4;
  built_.ixOffsets.push_back(at);
  w_.U16(2);
  w_.U8(0);
  w_.U8(1);  // an index of chunks
  w_.U32(uint32_t(mine.size()));
  w_.U32(ChunkId(int(stream), f_.streams[stream].video ? "dc" : "wb"));
  w_.U64(moviFourcc);
  w_.U32(0);
  for (const Placed* p : mine) {
    const FixtureChunk& c = f_.chunks[p->chunk];
    // Unlike idx1, this points at the data, past the 8-byte chunk header: a chunk right after the
    // movi type field gets 4 + 8 = 12.
    w_.U32(uint32_t(p->header + 8 - moviFourcc));
    w_.U32(uint32_t(c.data.size()) | (c.key ? 0 : kNotKeyBit));
  }
  w_.EndChunk(ix);
  // The size spans the whole ix chunk including its header, so it is taken after EndChunk.
  ixOf_[stream].push_back({at, uint32_t(w_.size() - at)});
}

void Builder::WritePart(size_t first, size_t end, bool isFirstPart) {
  size_t movi = w_.BeginList(fourcc::kList, fourcc::kMovi);
  uint64_t moviFourcc = movi + 4;
  if (f_.junkInMovi) {
    size_t junk = w_.BeginChunk(fourcc::kJunk);
    w_.Zeros(5);
    w_.EndChunk(junk);
    size_t other = w_.BeginList(fourcc::kList, MakeFourCC("abcd"));
    w_.Zeros(4);
    w_.EndChunk(other);
  }
  if (f_.emptyLists) WriteEmptyLists();
  std::vector<Placed> placed;
  for (size_t i = first; i < end; ++i) {
    const FixtureChunk& c = f_.chunks[i];
    size_t rec = 0;
    if (f_.recLists) rec = w_.BeginList(fourcc::kList, fourcc::kRec);
    size_t chunk = w_.BeginChunk(ChunkId(c.stream, KindOf(f_, c)));
    built_.payloadOffsets[i] = w_.size();
    w_.Bytes(c.data);
    w_.EndChunk(chunk);
    if (f_.recLists) w_.EndChunk(rec);
    placed.push_back(Placed{i, chunk - 4, rec >= 4 ? rec - 4 : 0});
  }
  if (openDml()) {
    // A stream without chunks in this part still gets an ix with zero entries, so each stream ends
    // up with parts_ of them, as many as WriteStreamList reserved.
    for (size_t s = 0; s < f_.streams.size(); ++s) WriteIx(s, placed, moviFourcc);
  }
  w_.EndChunk(movi);
  bool idx1 = openDml() ? f_.idx1WithOpenDml : f_.index != FixtureIndex::kNone;
  if (isFirstPart && idx1) WriteIdx1(placed, moviFourcc);
}

void Builder::PatchSuperIndexes() {
  for (size_t s = 0; s < f_.streams.size(); ++s) {
    uint8_t* indx = &built_.bytes[indxAt_[s]];
    StoreLE32(indx + 4, uint32_t(ixOf_[s].size()));
    for (size_t k = 0; k < ixOf_[s].size(); ++k) {
      uint8_t* entry = indx + 24 + 16 * k;
      StoreLE64(entry, ixOf_[s][k].first);
      StoreLE32(entry + 8, ixOf_[s][k].second);
      StoreLE32(entry + 12, 1);
    }
  }
}

BuiltAvi Builder::Build() {
  size_t perPart = openDml() && f_.chunksPerPart > 0 ? f_.chunksPerPart : f_.chunks.size();
  perPart = std::max<size_t>(perPart, 1);
  // Rounded up, and at least one: 5 chunks at 2 per part give 3 parts. WriteHeaders needs the
  // count before the first part is complete.
  parts_ = std::max<size_t>((f_.chunks.size() + perPart - 1) / perPart, 1);
  size_t first = 0;
  bool isFirstPart = true;
  // Runs once even without chunks, so an empty fixture still yields headers and a movi list.
  do {
    size_t end = std::min(f_.chunks.size(), first + perPart);
    size_t riff = w_.BeginList(fourcc::kRiff, isFirstPart ? fourcc::kAvi : fourcc::kAvix);
    if (isFirstPart) WriteHeaders();
    WritePart(first, end, isFirstPart);
    w_.EndChunk(riff);
    first = end;
    isFirstPart = false;
  } while (first < f_.chunks.size());
  if (openDml()) PatchSuperIndexes();
  // Moves the result out, so a Builder serves for one Build only.
  return std::move(built_);
}

}  // namespace

BuiltAvi BuildAvi(const AviFixture& fixture) { return Builder(fixture).Build(); }

int64_t FindFourCC(const std::vector<uint8_t>& bytes, const char (&code)[5], size_t from) {
  // Tries every byte position, so a match may also lie inside payload data. Writing the bound as i
  // + 4 avoids wrapping below zero on inputs shorter than four bytes.
  for (size_t i = from; i + 4 <= bytes.size(); ++i) {
    if (std::memcmp(&bytes[i], code, 4) == 0) return int64_t(i);
  }
  return -1;
}

void PutFourCC(std::vector<uint8_t>& bytes, size_t at, const char (&code)[5]) {
  std::memcpy(&bytes[at], code, 4);
}

std::vector<uint8_t> Pattern(size_t size, uint8_t seed) {
  std::vector<uint8_t> out(size);
  // Values wrap at 256: seed 250 gives 0 at k = 6.
  for (size_t k = 0; k < size; ++k) out[k] = uint8_t(seed + k);
  return out;
}

}  // namespace zembrel::test
