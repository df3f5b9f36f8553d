/*
 * Writes a complete AVI file front to back from recorded chunks, and builds the headers that
 * describe it. Emitter first plans the order of chunks, the split into RIFF parts and the offset
 * of each list and index, then writes the parts in sequence, copying data through ChunkCopier and
 * collecting index entries on the way. Headers are written before the data they describe, so the
 * plan has to be exact; positions are compared with it as writing proceeds. The free functions
 * below Emitter derive header fields and layout input from the streams, and Emitter uses them
 * while planning.
 */
#include "avi/writer_emit.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <string>

#include "avi/fourcc.h"
#include "avi/writer_copy.h"
#include "avi/writer_headers.h"
#include "avi/writer_spool.h"

namespace zembrel {
namespace {

// Progress is reported about every 4 MiB rather than per chunk, as a movie may have hundreds of
// thousands of small chunks.
constexpr uint64_t kProgressStep = 4 << 20;
constexpr uint32_t kBufferRounding = 4096;
constexpr uint8_t kPad = 0;

// Saturates where a plain cast would wrap: 2^32 + 5 becomes UINT32_MAX, not 5.
uint32_t Clamp32(uint64_t v) { return v > UINT32_MAX ? UINT32_MAX : uint32_t(v); }

// |v| without overflow: a header may hold INT_MIN.
uint32_t Magnitude(int32_t v) { return v < 0 ? uint32_t(0) - uint32_t(v) : uint32_t(v); }
// The magnitude of INT_MIN is 2^31, one more than an int32_t holds, so it is capped at INT32_MAX.
int32_t MagnitudeInt(int32_t v) { return int32_t(std::min<uint32_t>(Magnitude(v), INT32_MAX)); }

// Empty for streams that are not video and for a format that does not parse. Callers then go
// without the picture size instead of failing.
std::optional<BitmapInfoHeader> BitmapOf(const WriterStream& s) {
  if (s.info.fccType != fourcc::kVids) return std::nullopt;
  Result<BitmapInfoHeader> bitmap = ParseBitmapInfoHeader(s.format);
  if (!bitmap) return std::nullopt;
  return *bitmap;
}

// The main header describes a single video stream, and the first one is taken; -1 means the file
// has none.
int FirstVideo(std::span<const WriterStream> streams) {
  for (size_t i = 0; i < streams.size(); ++i) {
    if (streams[i].info.fccType == fourcc::kVids) return int(i);
  }
  return -1;
}

// Serves one Run: Plan appends to chunkIds_ and the cursors in next_ are not rewound afterwards.
// It holds references to the output, sources and progress callback, so these must outlive it. On
// failure it returns at once and leaves the partial output to the caller.
class Emitter {
 public:
  Emitter(OutputFile& out, std::span<const WriterStream> streams, const WriterSources& sources,
          const EmitProgress& progress)
      : out_(out), streams_(streams), sources_(sources), progress_(progress), copier_(out) {}

  Status Run(uint64_t partBytes) {
    if (Status s = Plan(partBytes); !s) return s;
    // Reports before the first byte, once the plan has set the total.
    Report(true);
    for (size_t p = 0; p < layout_.parts.size(); ++p) {
      if (Status s = WritePart(p); !s) return s;
    }
    // The output may still refer to bytes in the copier's mapped windows, so they are written out
    // here, where a failure can still be returned.
    if (Status s = copier_.Finish(); !s) return s;
    Report(true);
    return Status::Ok();
  }

 private:
  Status Plan(uint64_t partBytes);
  HeaderList MakeHeaderList() const;
  AviMainHeader MakeMainHeader() const;
  void FillSuperIndexes(HeaderList& list) const;
  Status WritePart(size_t p);
  void StartIndexes(size_t p);
  Status WriteChunk(uint8_t stream, const StoredChunk& chunk);
  Status CopyData(const StoredChunk& chunk);
  Status WriteIndexes(size_t p);
  Status Put(std::span<const uint8_t> bytes) { return out_.Write(bytes.data(), bytes.size()); }
  Status Expect(uint64_t offset, const char* what) const;
  void Report(bool always);

  OutputFile& out_;
  std::span<const WriterStream> streams_;
  const WriterSources& sources_;
  const EmitProgress& progress_;
  ChunkCopier copier_;

  std::vector<LayoutStream> layoutStreams_;
  Interleaving interleaving_;
  Layout layout_;
  std::vector<uint8_t> headerList_;
  std::vector<uint32_t> chunkIds_;
  // For each stream, the index of its next chunk. It carries on from one part to the next, so
  // parts have to be written in order.
  std::vector<size_t> next_;
  std::unique_ptr<Idx1Builder> idx1_;  // the first part only
  std::vector<StandardIndexBuilder> ix_;
  uint64_t reported_ = 0;
};

// The header list's size depends on the layout (OpenDML adds indx and odml,
// with one super index entry per part a stream has chunks in), and the
// layout's offsets depend on the header list's size; so: split the parts with
// the plain header list, size the final one, then place the parts.
Status Emitter::Plan(uint64_t partBytes) {
  layoutStreams_ = LayoutStreamsOf(streams_);
  for (size_t i = 0; i < streams_.size(); ++i)
    chunkIds_.push_back(DataChunkId(int(i), streams_[i]));
  next_.assign(streams_.size(), 0);
  ix_.resize(streams_.size());
  Result<Interleaving> interleaving = Interleave(layoutStreams_);
  if (!interleaving) return interleaving.status();
  interleaving_ = std::move(*interleaving);

  // layout_ is still empty here, so this measures the list without OpenDML fields or super index
  // entries.
  uint64_t plainBytes = SerializeHeaderList(MakeHeaderList()).size();
  layout_ = SplitIntoParts(interleaving_, layoutStreams_, plainBytes, partBytes);
  // With the parts known, this list has its final shape, though the super index entries are blank.
  // Their values do not affect the size, so the offsets can be placed before they are filled in.
  HeaderList list = MakeHeaderList();
  uint64_t finalBytes = SerializeHeaderList(list).size();
  if (Status s = PlaceParts(layout_, finalBytes); !s) return s;
  list.main = MakeMainHeader();
  FillSuperIndexes(list);
  headerList_ = SerializeHeaderList(list);
  // All offsets were computed from finalBytes. A list of another length would shift everything
  // behind it, so the mismatch stops the run before anything is written.
  if (headerList_.size() == finalBytes) return Status::Ok();
  return Status::Error("header list of " + out_.path() + " planned with " +
                       std::to_string(finalBytes) + " bytes came out with " +
                       std::to_string(headerList_.size()));
}

HeaderList Emitter::MakeHeaderList() const {
  HeaderList list = HeaderListOf(streams_, chunkIds_, layout_.openDml);
  for (size_t i = 0; i < streams_.size(); ++i) {
    for (const LayoutPart& part : layout_.parts) {
      // One blank entry per part that has chunks of this stream. FillSuperIndexes and WriteIndexes
      // skip the same parts, which keeps entries and ix chunks paired.
      if (layout_.openDml && part.chunkCount[i] > 0) list.streams[i].superIndex.emplace_back();
    }
  }
  return list;
}

AviMainHeader Emitter::MakeMainHeader() const {
  int video = FirstVideo(streams_);
  // Counts the frames of the first part only, unlike dmlTotalFrames, which covers the whole movie.
  // Without OpenDML the first part is the whole movie and the two agree.
  uint32_t frames =
      video >= 0 && !layout_.parts.empty() ? layout_.parts[0].chunkCount[size_t(video)] : 0;
  return MainHeaderOf(streams_, interleaving_.maxBytesPerSec, layout_.openDml, frames);
}

void Emitter::FillSuperIndexes(HeaderList& list) const {
  for (size_t i = 0; i < list.streams.size(); ++i) {
    // Counts entries, not parts: a stream with chunks in parts 0 and 2 has entries 0 and 1, so the
    // part number would run past the end.
    size_t entry = 0;
    for (const LayoutPart& part : layout_.parts) {
      if (!layout_.openDml || part.chunkCount[i] == 0) continue;
      SuperIndexEntry& e = list.streams[i].superIndex[entry++];
      e.offset = part.indexOffset[i];
      e.size = uint32_t(StandardIndexBytes(part.chunkCount[i]));
      e.duration = Clamp32(part.samples[i]);
    }
  }
}

Status Emitter::WritePart(size_t p) {
  const LayoutPart& part = layout_.parts[p];
  if (Status s = Expect(part.offset, "RIFF part"); !s) return s;
  // part.bytes spans the whole part, from this header to the position checked at the end of this
  // method.
  if (Status s = Put(ListStart(fourcc::kRiff, p == 0 ? fourcc::kAvi : fourcc::kAvix, part.bytes));
      !s) {
    return s;
  }
  if (p == 0) {
    if (Status s = Put(headerList_); !s) return s;
  }
  if (Status s = Expect(part.moviOffset, "movi list"); !s) return s;
  if (Status s = Put(ListStart(fourcc::kList, fourcc::kMovi, part.moviBytes)); !s) return s;
  StartIndexes(p);
  for (size_t i = part.orderBegin; i < part.orderEnd; ++i) {
    // The order holds only stream numbers; the cursor supplies the chunk. Order 0, 1, 0 writes
    // chunk 0 of stream 0, chunk 0 of stream 1, then chunk 1 of stream 0.
    uint8_t stream = interleaving_.order[i];
    if (Status s = WriteChunk(stream, streams_[stream].chunks[next_[stream]++]); !s) return s;
  }
  if (Status s = WriteIndexes(p); !s) return s;
  return Expect(part.offset + part.bytes, "end of RIFF part");
}

void Emitter::StartIndexes(size_t p) {
  const LayoutPart& part = layout_.parts[p];
  // Later parts have no idx1. The null pointer left here is what makes WriteChunk and WriteIndexes
  // skip it.
  idx1_.reset();
  if (p == 0)
    idx1_ = std::make_unique<Idx1Builder>(part.moviOffset + 8, part.orderEnd - part.orderBegin);
  for (size_t s = 0; layout_.openDml && s < streams_.size(); ++s) {
    // Each part restarts the ix builders with its own offset as base, so that entries stay small
    // enough for 32 bits however long the file grows.
    ix_[s].Start(int(s), chunkIds_[s], part.offset, part.chunkCount[s]);
  }
}

Status Emitter::WriteChunk(uint8_t stream, const StoredChunk& chunk) {
  // Checked once per chunk, so a stop takes effect after at most the chunk being copied.
  if (sources_.stop && sources_.stop->load()) {
    return Status::Error("writing " + out_.path() + " was stopped");
  }
  // Taken before the header goes out, because both indexes below are derived from where the chunk
  // starts.
  uint64_t at = out_.position();
  if (Status s = Put(ChunkStart(chunkIds_[stream], chunk.size)); !s) return s;
  if (Status s = CopyData(chunk); !s) return s;
  // RIFF chunks start at even offsets. A chunk of 5 bytes takes 8 + 5 + 1 = 14 in the file, while
  // its header and index entries still say 5.
  if (chunk.size & 1) {
    if (Status s = out_.Write(&kPad, 1); !s) return s;
  }
  if (idx1_) {
    if (Status s = idx1_->Add(chunkIds_[stream], chunk.key, at, chunk.size); !s) return s;
  }
  if (layout_.openDml) {
    // An ix entry points at the data, past the chunk header, whereas idx1 above is given the
    // position of the header itself.
    if (Status s = ix_[stream].Add(at + kChunkHeaderBytes, chunk.size, chunk.key); !s) return s;
  }
  Report(false);
  return Status::Ok();
}

// Undoes the encoding made on append: source 0 is the spool, source n is files[n - 1]. With one
// piece, location is an offset in that file; with more, it is an index into the shared piece list.
// Empty chunks return first, as they have no location worth reading.
Status Emitter::CopyData(const StoredChunk& chunk) {
  if (chunk.size == 0) return Status::Ok();
  if (chunk.source == 0) return copier_.FromSpool(*sources_.spool, chunk.location, chunk.size);
  const RandomAccessFile& file = *sources_.files[chunk.source - 1];
  if (chunk.pieceCount == 1) return copier_.FromFile(file, chunk.location, chunk.size);
  for (uint32_t i = 0; i < chunk.pieceCount; ++i) {
    const FileExtent& piece = sources_.pieces[size_t(chunk.location) + i];
    if (Status s = copier_.FromFile(file, piece.offset, piece.size); !s) return s;
  }
  return Status::Ok();
}

// Runs after the last chunk of the part, when the builders have all their entries. The ix chunks
// come first in stream order, then idx1, matching the planned offsets.
Status Emitter::WriteIndexes(size_t p) {
  const LayoutPart& part = layout_.parts[p];
  for (size_t s = 0; layout_.openDml && s < streams_.size(); ++s) {
    if (part.chunkCount[s] == 0) continue;
    if (Status st = Expect(part.indexOffset[s], "ix index"); !st) return st;
    if (Status st = Put(ix_[s].Finish()); !st) return st;
  }
  if (!idx1_) return Status::Ok();
  if (Status s = Expect(part.idx1Offset, "idx1"); !s) return s;
  return Put(idx1_->Finish());
}

// Every list and index goes where the plan put it, or the headers would point
// elsewhere; a mismatch is a fault of this code, reported rather than written.
Status Emitter::Expect(uint64_t offset, const char* what) const {
  if (out_.position() == offset) return Status::Ok();
  return Status::Error(std::string(what) + " of " + out_.path() + " planned at byte " +
                       std::to_string(offset) + " but written at byte " +
                       std::to_string(out_.position()));
}

void Emitter::Report(bool always) {
  if (!progress_) return;
  uint64_t done = out_.position();
  // The forced calls at the start and end of Run bypass this step, so even a tiny file gets its
  // final report.
  if (!always && done - reported_ < kProgressStep) return;
  reported_ = done;
  progress_(done, layout_.totalBytes);
}

}  // namespace

// The header's sample size counts only for audio. Other streams are measured in chunks, whatever
// their header says.
uint32_t WriterStream::SampleSize() const {
  return info.fccType == fourcc::kAuds ? info.sampleSize : 0;
}

// The division rounds down: 10 bytes at a sample size of 4 are 2 samples, and the incomplete one
// is not counted.
int64_t WriterStream::Length() const {
  uint32_t sampleSize = SampleSize();
  return sampleSize ? int64_t(bytes / sampleSize) : int64_t(chunks.size());
}

// Uncompressed video gets "db", and other video "dc", including video whose format cannot be
// parsed. The result depends on the format, so it is computed once in Plan, when formats no longer
// change, and reused for headers, chunks and indexes.
uint32_t DataChunkId(int number, const WriterStream& s) {
  if (s.info.fccType == fourcc::kVids) {
    std::optional<BitmapInfoHeader> bitmap = BitmapOf(s);
    bool raw = bitmap && (bitmap->compression == kBiRgb || bitmap->compression == kBiBitfields);
    return StreamChunkId(number, raw ? "db" : "dc");
  }
  if (s.info.fccType == fourcc::kAuds) return StreamChunkId(number, "wb");
  if (s.info.fccType == MakeFourCC("txts")) return StreamChunkId(number, "tx");
  return StreamChunkId(number, "dc");
}

// Replaces the caller's length and buffer size with values from the chunks actually stored. A
// frame rectangle the caller set is kept; a default one is filled from the bitmap, whose height is
// negative for top-down pictures.
AviStreamInfo StoredInfo(const WriterStream& s) {
  AviStreamInfo info = s.info;
  info.length = Clamp32(uint64_t(s.Length()));
  info.suggestedBufferSize = s.largestChunk;
  std::optional<BitmapInfoHeader> bitmap = BitmapOf(s);
  if (info.frame == FrameRect{} && bitmap) {
    info.frame = FrameRect{0, 0, bitmap->width, MagnitudeInt(bitmap->height)};
  }
  return info;
}

AviMainHeader MainHeaderOf(std::span<const WriterStream> streams, uint64_t maxBytesPerSec,
                           bool openDml, uint32_t firstPartFrames) {
  AviMainHeader main;
  uint32_t largest = 0;
  for (const WriterStream& s : streams) largest = std::max(largest, s.largestChunk);
  uint64_t buffer = uint64_t(largest) + kChunkHeaderBytes;
  // Rounds up to a multiple of 4096. A largest chunk of 5000 bytes gives 5008 with its header, and
  // thus 8192. The sum is 64-bit, so it cannot wrap before the clamp.
  main.suggestedBufferSize =
      Clamp32((buffer + kBufferRounding - 1) / kBufferRounding * kBufferRounding);
  main.maxBytesPerSec = Clamp32(maxBytesPerSec);
  main.flags = kAvifHasIndex | kAvifIsInterleaved | (openDml ? kAvifTrustCkType : 0);
  main.streams = uint32_t(streams.size());
  int video = FirstVideo(streams);
  // Without video, the frame time, frame count and picture size keep their defaults.
  if (video < 0) return main;
  const WriterStream& v = streams[size_t(video)];
  if (v.info.rate > 0) {
    // Adding half the rate rounds to the nearest microsecond: scale 1001 and rate 30000 give
    // 33367, where plain division gives 33366. A rate of 0 is excluded above, as it would divide
    // by zero.
    main.microSecPerFrame =
        Clamp32((uint64_t(v.info.scale) * 1000000 + v.info.rate / 2) / v.info.rate);
  }
  main.totalFrames = firstPartFrames;
  if (std::optional<BitmapInfoHeader> bitmap = BitmapOf(v)) {
    main.width = Magnitude(bitmap->width);
    main.height = Magnitude(bitmap->height);
  }
  return main;
}

// chunkIds must hold one id per stream, in stream order. The main header and super indexes are
// left to the caller, since they depend on the layout.
HeaderList HeaderListOf(std::span<const WriterStream> streams, std::span<const uint32_t> chunkIds,
                        bool openDml) {
  HeaderList list;
  list.openDml = openDml;
  int video = FirstVideo(streams);
  if (video >= 0) list.dmlTotalFrames = Clamp32(streams[size_t(video)].chunks.size());
  for (size_t i = 0; i < streams.size(); ++i) {
    HeaderStream h;
    h.info = StoredInfo(streams[i]);
    h.format = streams[i].format;
    h.chunkId = chunkIds[i];
    list.streams.push_back(std::move(h));
  }
  return list;
}

// Passes SampleSize() rather than the raw header field, so the interleaving measures time in the
// same units as Length.
std::vector<LayoutStream> LayoutStreamsOf(std::span<const WriterStream> streams) {
  std::vector<LayoutStream> layout;
  for (const WriterStream& s : streams) {
    layout.push_back({s.info.scale, s.info.rate, s.info.start, s.SampleSize(), s.chunks});
  }
  return layout;
}

Status EmitAviFile(OutputFile& out, std::span<const WriterStream> streams,
                   const WriterSources& sources, uint64_t partBytes, const EmitProgress& progress) {
  return Emitter(out, streams, sources, progress).Run(partBytes);
}

}  // namespace zembrel
