/*
 * Writes an AVI file while its chunks arrive, going back only to fill in sizes and the header
 * list. Append and AppendFromFile both run BeginChunk, which starts the file or a new RIFF part
 * when needed, then write the chunk, then run EndChunk, which records it in the caller's streams.
 * Those records are the source of the indexes, so each call must get the same streams in the same
 * order. `part_` remembers where the current part began and what each stream held then. Finish
 * ends the last part, writes the real header list and closes the file.
 */
#include "avi/writer_in_place.h"

#include <string>

#include "avi/fourcc.h"
#include "avi/writer_headers.h"
#include "avi/writer_layout.h"

namespace zembrel {
namespace {

constexpr uint8_t kPad = 0;

// `first` is the stream's chunk count when the part began, so the difference is what the part has
// received since.
uint64_t ChunksInPart(const WriterStream& stream, size_t first) {
  return stream.chunks.size() - first;
}

}  // namespace

InPlaceWriter::InPlaceWriter(std::unique_ptr<OutputFile> out, uint64_t partBytes)
    : out_(std::move(out)), partBytes_(partBytes) {}

// Drops a file that was not finished. Once Finish has closed the file, `out_` is empty and this
// does nothing.
InPlaceWriter::~InPlaceWriter() { Discard(); }

void InPlaceWriter::Discard() {
  if (out_) out_->Discard();
  out_.reset();
}

Status InPlaceWriter::Fail(Status status) {
  // Failure is final: BeginChunk and Finish refuse to go on, because the file may end in the
  // middle of a chunk.
  failed_ = true;
  return status;
}

Status InPlaceWriter::Start(std::span<const WriterStream> streams) {
  started_ = true;
  for (size_t i = 0; i < streams.size(); ++i) chunkIds_.push_back(DataChunkId(int(i), streams[i]));
  superIndex_.resize(streams.size());
  // The room is set before the first chunk and cannot grow, as chunk data follows it directly. It
  // allows for OpenDML with kReservedParts parts, so formats and names must keep their lengths
  // from here on.
  headerListBytes_ =
      ReservedHeaderListBytes(HeaderListOf(streams, chunkIds_, false), kReservedParts);
  return StartPart(streams);
}

// The sizes of the RIFF part and its movi list are filled in when it ends;
// the first part's header list (its room, for now) follows its RIFF header.
Status InPlaceWriter::StartPart(std::span<const WriterStream> streams) {
  bool first = out_->position() == 0;
  part_.offset = out_->position();
  // The 12 bytes hold the place with the size of an empty list until EndPart overwrites them.
  Status s = out_->Write(
      ListStart(fourcc::kRiff, first ? fourcc::kAvi : fourcc::kAvix, kListHeaderBytes).data(),
      kListHeaderBytes);
  if (s && first) {
    Result<std::vector<uint8_t>> room =
        SerializeHeaderList(HeaderListOf(streams, chunkIds_, false), headerListBytes_);
    s = room ? out_->Write(room->data(), room->size()) : room.status();
  }
  part_.moviOffset = out_->position();
  if (s)
    s = out_->Write(ListStart(fourcc::kList, fourcc::kMovi, kListHeaderBytes).data(),
                    kListHeaderBytes);
  // These counts mark where each stream stands as the part opens; ChunksInPart and the sample
  // durations are differences from them.
  part_.first.clear();
  part_.bytes.clear();
  for (const WriterStream& stream : streams) {
    part_.first.push_back(stream.chunks.size());
    part_.bytes.push_back(stream.bytes);
  }
  return s ? s : Fail(s);
}

// What a chunk adds to its part besides itself: its ix## entry (and the
// ix## header for a stream's first chunk there), and in the first part its
// idx1 entry; then what the part's indexes take so far.
uint64_t InPlaceWriter::PartCost(std::span<const WriterStream> streams, int stream,
                                 uint64_t size) const {
  bool firstPart = part_.offset == 0;
  // The extra 8 and 16 bytes are the new chunk's own index entries, since the index sizes added
  // here cover only chunks already recorded. Example for a later part of a one-stream file: 1000
  // bytes written, 3 chunks recorded, a new one of 101 bytes. That gives 1000 + 110 + 8, plus 56
  // for the index so far, 1174 in all.
  uint64_t bytes = out_->position() - part_.offset + StoredChunkBytes(size) + 8 +
                   (firstPart ? 16 + Idx1Bytes(firstPartOrder_.size()) : 0);
  for (size_t s = 0; s < streams.size(); ++s) {
    uint64_t chunks = ChunksInPart(streams[s], part_.first[s]);
    if (chunks > 0 || s == size_t(stream)) bytes += StandardIndexBytes(chunks);
  }
  return bytes;
}

Status InPlaceWriter::BeginChunk(std::vector<WriterStream>& streams, int stream, uint64_t size) {
  if (failed_ || !out_)
    return Status::Error("writing " + (out_ ? out_->path() : "the file") + " failed earlier");
  if (!started_) {
    if (Status s = Start(streams); !s) return s;
  }
  uint64_t inPart = 0;
  for (size_t s = 0; s < streams.size(); ++s) inPart += ChunksInPart(streams[s], part_.first[s]);
  // A part without chunks accepts a chunk of any size; otherwise one larger than partBytes_ would
  // leave an empty part behind it. The old part must be ended before StartPart replaces the values
  // in `part_` that its indexes need.
  if (inPart > 0 && PartCost(streams, stream, size) > partBytes_) {
    if (Status s = EndPart(streams, true); !s) return s;
    openDml_ = true;
    if (Status s = StartPart(streams); !s) return s;
  }
  return Status::Ok();
}

Status InPlaceWriter::EndChunk(std::vector<WriterStream>& streams, int stream, uint64_t at,
                               uint64_t size, bool key) {
  if (size & 1) {
    if (Status s = out_->Write(&kPad, 1); !s) return Fail(s);
  }
  // `at` is the position of the chunk's header, and the size leaves out the pad byte. The idx1
  // index uses that position as it is, while the ix## index adds the header's 8 bytes to reach the
  // data.
  streams[size_t(stream)].Add(StoredChunk{at, uint32_t(size), 0, 0, key});
  if (part_.offset == 0) firstPartOrder_.push_back(uint8_t(stream));
  return Status::Ok();
}

Status InPlaceWriter::Append(std::vector<WriterStream>& streams, int stream,
                             std::span<const uint8_t> data, bool key) {
  if (Status s = BeginChunk(streams, stream, data.size()); !s) return s;
  // Read only after BeginChunk, which may have written indexes and opened another part.
  uint64_t at = out_->position();
  if (Status s = out_->Write(ChunkStart(chunkIds_[size_t(stream)], uint32_t(data.size())).data(),
                             kChunkHeaderBytes);
      !s) {
    return Fail(s);
  }
  if (Status s = out_->Write(data.data(), data.size()); !s) return Fail(s);
  return EndChunk(streams, stream, at, data.size(), key);
}

Status InPlaceWriter::AppendFromFile(std::vector<WriterStream>& streams, int stream,
                                     const RandomAccessFile* file,
                                     std::span<const FileExtent> pieces, uint64_t size, bool key) {
  if (Status s = BeginChunk(streams, stream, size); !s) return s;
  uint64_t at = out_->position();
  // The header goes out before the data, so `size` must equal the sum of the pieces' sizes.
  if (Status s = out_->Write(ChunkStart(chunkIds_[size_t(stream)], uint32_t(size)).data(),
                             kChunkHeaderBytes);
      !s) {
    return Fail(s);
  }
  for (const FileExtent& piece : pieces) {
    if (piece.size == 0) continue;
    if (Status s = out_->CopyFrom(*file, piece.offset, piece.size); !s) return Fail(s);
  }
  return EndChunk(streams, stream, at, size, key);
}

Status InPlaceWriter::WriteStandardIndexes(std::span<const WriterStream> streams) {
  for (size_t s = 0; s < streams.size(); ++s) {
    const WriterStream& stream = streams[s];
    size_t first = part_.first[s];
    size_t count = size_t(ChunksInPart(stream, first));
    if (count == 0) continue;
    // The header list has room for kReservedParts entries per stream, so a further one could not
    // be stored.
    if (superIndex_[s].size() == kReservedParts) {
      return Status::Error(out_->path() + ": stream " + std::to_string(s) +
                           " would need more than " + std::to_string(kReservedParts) +
                           " RIFF parts");
    }
    StandardIndexBuilder ix;
    ix.Start(int(s), chunkIds_[s], part_.offset, count);
    for (size_t i = first; i < stream.chunks.size(); ++i) {
      const StoredChunk& c = stream.chunks[i];
      if (Status st = ix.Add(c.location + kChunkHeaderBytes, c.size, c.key); !st) return st;
    }
    SuperIndexEntry entry;
    // Taken before the write, while the position is still where the ix## header will lie.
    entry.offset = out_->position();
    const std::vector<uint8_t>& bytes = ix.Finish();
    entry.size = uint32_t(bytes.size());
    uint32_t sampleSize = stream.SampleSize();
    // Subtracting two rounded-down totals keeps the durations adding up to the stream's whole
    // samples. With 4-byte samples, 10 bytes before this part and 21 after it, the part gets 5 - 2
    // = 3, whereas 11 / 4 would give 2 and lose one. Without a sample size each chunk counts as
    // one.
    uint64_t samples = sampleSize ? stream.bytes / sampleSize - part_.bytes[s] / sampleSize : count;
    entry.duration = samples > UINT32_MAX ? UINT32_MAX : uint32_t(samples);
    if (Status st = out_->Write(bytes.data(), bytes.size()); !st) return st;
    superIndex_[s].push_back(entry);
  }
  return Status::Ok();
}

Status InPlaceWriter::WriteIdx1(std::span<const WriterStream> streams) {
  Idx1Builder idx1(part_.moviOffset + 8, firstPartOrder_.size());
  std::vector<size_t> next(streams.size(), 0);
  for (uint8_t s : firstPartOrder_) {
    // Replays the order in which chunks were written. The first part starts at chunk 0 of every
    // stream, so the order 0, 1, 0 picks chunk 0 of stream 0, chunk 0 of stream 1, then chunk 1 of
    // stream 0.
    const StoredChunk& c = streams[s].chunks[next[s]++];
    if (Status st = idx1.Add(chunkIds_[s], c.key, c.location, c.size); !st) return st;
  }
  for (size_t s = 0; s < streams.size(); ++s) {
    if (streams[s].info.fccType == fourcc::kVids) {
      // `next` has by now become each stream's chunk count in the first part, which the main
      // header needs for the first video stream.
      firstPartVideoChunks_ = uint32_t(next[s]);
      break;
    }
  }
  firstPartOrder_ = {};
  const std::vector<uint8_t>& bytes = idx1.Finish();
  return out_->Write(bytes.data(), bytes.size());
}

// The part's indexes go at the end of its movi list (ix##, OpenDML only) and
// after it (idx1, the first part only); then its sizes are filled in.
Status InPlaceWriter::EndPart(std::span<const WriterStream> streams, bool openDml) {
  bool first = part_.offset == 0;
  Status s = openDml ? WriteStandardIndexes(streams) : Status::Ok();
  // Measured between the two kinds of index, so that the movi size includes the ix## chunks but
  // not idx1.
  uint64_t moviEnd = out_->position();
  if (s) s = first ? WriteIdx1(streams) : Status::Ok();
  uint64_t partEnd = out_->position();
  // Checked before ListStart, which only asserts that the size fits. The movi list lies inside the
  // part, so this covers its size too.
  if (s && partEnd - part_.offset - 8 > UINT32_MAX) {
    s = Status::Error("RIFF part at byte " + std::to_string(part_.offset) + " of " + out_->path() +
                      " holds " + std::to_string(partEnd - part_.offset) +
                      " bytes, more than a RIFF size can count");
  }
  if (s) {
    auto movi = ListStart(fourcc::kList, fourcc::kMovi, moviEnd - part_.moviOffset);
    s = out_->WriteAt(part_.moviOffset, movi.data(), movi.size());
  }
  if (s) {
    auto riff =
        ListStart(fourcc::kRiff, first ? fourcc::kAvi : fourcc::kAvix, partEnd - part_.offset);
    s = out_->WriteAt(part_.offset, riff.data(), riff.size());
  }
  return s ? s : Fail(s);
}

Status InPlaceWriter::Finish(std::span<const WriterStream> streams, const EmitProgress& progress,
                             bool sync) {
  if (failed_ || !out_)
    return Status::Error("writing " + (out_ ? out_->path() : "the file") + " failed earlier");
  if (!started_) {
    if (Status s = Start(streams); !s) return s;
  }
  // A file that never needed a second part still has openDml_ false and gets idx1 alone.
  if (Status s = EndPart(streams, openDml_); !s) return s;
  std::vector<LayoutStream> layout = LayoutStreamsOf(streams);
  // Only the peak data rate is used from this; the chunks are already in their final order.
  Result<Interleaving> timing = Interleave(layout);
  if (!timing) return Fail(timing.status());
  HeaderList list = HeaderListOf(streams, chunkIds_, openDml_);
  for (size_t s = 0; openDml_ && s < streams.size(); ++s)
    list.streams[s].superIndex = superIndex_[s];
  list.main = MainHeaderOf(streams, timing->maxBytesPerSec, openDml_, firstPartVideoChunks_);
  // Padding to the reserved size makes the new list cover the placeholder exactly, so the movi
  // list behind it keeps its offset.
  Result<std::vector<uint8_t>> header = SerializeHeaderList(list, headerListBytes_);
  if (!header) return Fail(Status::Error(out_->path() + ": " + header.message()));
  // The list begins right after the 12-byte RIFF header of the first part.
  if (Status s = out_->WriteAt(kListHeaderBytes, header->data(), header->size()); !s) {
    return Fail(s);
  }
  uint64_t total = out_->position();
  Status closed = out_->Close(sync);
  out_.reset();
  if (!closed) return Fail(closed);
  if (progress) progress(total, total);
  return Status::Ok();
}

}  // namespace zembrel
