/*
 * Takes chunks from a caller stream by stream and turns them into an AVI file on Close. In the
 * default mode an append stores bytes in the spool, or just notes where they lie in another file,
 * and leaves a StoredChunk in its stream; Close then hands the streams, spool, files and piece
 * list to EmitAviFile. In in-place mode appends and Close go to an InPlaceWriter that already
 * holds the output file. Both modes share the stream table and the checks in Impl. Once Close or
 * Abandon has run, the finished flag turns away further changes to the streams.
 */
#include "avi/writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <unordered_map>

#include "avi/writer_emit.h"
#include "avi/writer_in_place.h"
#include "avi/writer_layout.h"
#include "avi/writer_spool.h"

namespace zembrel {
namespace {

// A long movie has a few hundred thousand chunks; each costs this much until Close.
static_assert(sizeof(StoredChunk) <= 24);

// ix## sizes keep bit 31 for the key flag.
constexpr uint64_t kMaxChunkBytes = 0x7FFFFFFF;
// A RIFF part holds a part's worth of chunks plus one more; both stay under 2 GiB,
// so a part stays under the 4 GiB a RIFF size can count.
constexpr uint64_t kMaxPartBytes = uint64_t(2) << 30;

// Runs before a spool or output file is created, so a bad option or target costs nothing on disk.
// Zero is refused along with sizes above the limit; exactly kMaxPartBytes still passes.
Status CheckTarget(const std::string& path, const AviWriterOptions& options) {
  if (Status s = CheckReplaceable(path); !s) return s;
  if (options.partBytes == 0 || options.partBytes > kMaxPartBytes) {
    return Status::Error("cannot write " + path + ": RIFF parts of " +
                         std::to_string(options.partBytes) + " bytes; 1 to " +
                         std::to_string(kMaxPartBytes) + " allowed");
  }
  return Status::Ok();
}

}  // namespace

// The state behind AviWriter. Between Create and Release exactly one of spool and inPlace is set,
// and that choice decides which path appends and Close take.
struct AviWriter::Impl {
  std::string path;
  std::string folder;
  AviWriterOptions options;
  std::unique_ptr<AviSpool> spool;
  std::unique_ptr<InPlaceWriter> inPlace;
  std::vector<WriterStream> streams;
  // StoredChunk::source n is files[n - 1]; holding them keeps them open even
  // after their readers are gone.
  std::vector<std::shared_ptr<const RandomAccessFile>> files;
  // Keyed by address. This is sound because files holds a reference to each file entered here, so
  // an address cannot be reused by another file while its entry exists.
  std::unordered_map<const RandomAccessFile*, uint32_t> fileNumbers;
  // Extents of chunks made of several pieces, back to back; such a chunk's location is the index
  // of its first extent. Append only, since moving an entry would break the chunks that point
  // here.
  std::vector<FileExtent> pieces;
  const std::atomic<bool>* stop = nullptr;
  bool finished = false;

  bool HasStream(int stream) const { return stream >= 0 && size_t(stream) < streams.size(); }
  Status CheckStream(int stream) const;
  Status CheckAppend(int stream, uint64_t size) const;
  std::string ChunkName(int stream) const;
  void Record(int stream, const StoredChunk& chunk);
  uint32_t FileNumber(const std::shared_ptr<const RandomAccessFile>& file);
  Status CheckPieces(int stream, const RandomAccessFile* file, std::span<const FileExtent> pieces,
                     uint64_t& size) const;
  Status Write(const Progress& progress);
  void Release();
};

// Goes before any use of streams[stream], as helpers such as ChunkName and Record index without a
// check of their own. After Release the stream table is empty, so the closed test comes first to
// give the truer message.
Status AviWriter::Impl::CheckStream(int stream) const {
  if (finished) return Status::Error(path + ": the writer is closed");
  if (!HasStream(stream)) {
    return Status::Error(path + ": no stream " + std::to_string(stream) + " (" +
                         std::to_string(streams.size()) + " streams)");
  }
  return Status::Ok();
}

// Names the chunk about to be appended: its number is the count already recorded, so the first
// chunk of a stream is chunk 0. The stream number must be valid.
std::string AviWriter::Impl::ChunkName(int stream) const {
  return path + ", stream " + std::to_string(stream) + ", chunk " +
         std::to_string(streams[size_t(stream)].chunks.size());
}

// A failed spool refuses later appends with its first cause in the message. The size limit also
// makes the narrowing to uint32_t in the append methods lossless.
Status AviWriter::Impl::CheckAppend(int stream, uint64_t size) const {
  if (Status s = CheckStream(stream); !s) return s;
  if (spool && spool->failed()) {
    return Status::Error(ChunkName(stream) + ": " + spool->Failure().message());
  }
  if (size > kMaxChunkBytes) {
    return Status::Error(ChunkName(stream) + ": " + std::to_string(size) +
                         " bytes, more than the " + std::to_string(kMaxChunkBytes) +
                         " a chunk can hold");
  }
  return Status::Ok();
}

void AviWriter::Impl::Record(int stream, const StoredChunk& chunk) {
  streams[size_t(stream)].Add(chunk);
}

// Numbers start at 1 because source 0 stands for the spool. The first file gets 1, the second 2,
// and a file seen before keeps its number without being stored again.
uint32_t AviWriter::Impl::FileNumber(const std::shared_ptr<const RandomAccessFile>& file) {
  auto [it, added] = fileNumbers.try_emplace(file.get(), uint32_t(files.size() + 1));
  if (added) files.push_back(file);
  return it->second;
}

// Adds up the chunk's size while checking each piece against the file. The stream must have passed
// CheckStream already, because the messages use ChunkName.
Status AviWriter::Impl::CheckPieces(int stream, const RandomAccessFile* file,
                                    std::span<const FileExtent> pieces, uint64_t& size) const {
  size = 0;
  for (const FileExtent& p : pieces) {
    // Empty pieces are skipped before the other tests, so they are accepted even without a file or
    // with an offset past its end.
    if (p.size == 0) continue;
    if (!file) return Status::Error(ChunkName(stream) + ": pieces of no file");
    // Comparing with the space left avoids adding offset and size, which could wrap. In a file of
    // 100 bytes, a piece of 20 at offset 90 fails since 20 > 10; the first test keeps the
    // subtraction from going below zero.
    if (p.offset > file->size() || p.size > file->size() - p.offset) {
      return Status::Error(ChunkName(stream) + ": " + std::to_string(p.size) + " bytes at offset " +
                           std::to_string(p.offset) + " lie past the end of " + file->path() +
                           " (" + std::to_string(file->size()) + " bytes)");
    }
    size += p.size;
  }
  return Status::Ok();
}

// The output file shows under its name only once it is complete (OutputFile).
Status AviWriter::Impl::Write(const Progress& progress) {
  if (inPlace) return inPlace->Finish(streams, progress, options.sync);
  // The copy reads the spool through its file, so bytes still buffered have to reach it first.
  if (Status s = spool->Flush(); !s) return s;
  Result<std::unique_ptr<OutputFile>> out = OutputFile::Create(path);
  if (!out) return out.status();
  WriterSources sources{spool.get(), files, pieces, stop};
  Status s = EmitAviFile(**out, streams, sources, options.partBytes, progress);
  // A failed or stopped emit discards the partial output, so that Close is reached only by a
  // complete file.
  if (!s) {
    (*out)->Discard();
    return s;
  }
  return (*out)->Close(options.sync);
}

// Ends the writer after Close or Abandon and may run again, as it does when the destructor follows
// Close. The path is kept for path() and for later error messages.
void AviWriter::Impl::Release() {
  finished = true;
  inPlace.reset();
  spool.reset();
  streams.clear();
  files.clear();
  fileNumbers.clear();
  pieces.clear();
}

AviWriter::AviWriter(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

AviWriter::~AviWriter() { Abandon(); }

Result<std::unique_ptr<AviWriter>> AviWriter::Create(const std::string& path) {
  return Create(path, AviWriterOptions{});
}

Result<std::unique_ptr<AviWriter>> AviWriter::Create(const std::string& path,
                                                     const AviWriterOptions& options) {
  if (Status s = CheckTarget(path, options); !s) return s;
  auto impl = std::make_unique<Impl>();
  impl->path = path;
  impl->folder = FolderOf(path);
  impl->options = options;
  // In place, the output file is opened now because the first append already writes to it;
  // otherwise it is opened in Close and only the spool exists until then.
  if (options.inPlace) {
    Result<std::unique_ptr<OutputFile>> out = OutputFile::Create(path);
    if (!out) return out.status();
    impl->inPlace = std::make_unique<InPlaceWriter>(std::move(*out), options.partBytes);
  } else {
    Result<std::unique_ptr<AviSpool>> spool = AviSpool::Create(impl->folder, path);
    if (!spool) return spool.status();
    impl->spool = std::move(*spool);
  }
  return std::unique_ptr<AviWriter>(new AviWriter(std::move(impl)));
}

const std::string& AviWriter::path() const { return impl_->path; }

// Adding may move the stream table, which invalidates references from StreamInfo.
int AviWriter::AddStream(const AviStreamInfo& info) {
  if (impl_->finished || impl_->streams.size() >= kMaxLayoutStreams) return -1;
  if (impl_->inPlace && impl_->inPlace->started()) return -1;
  impl_->streams.emplace_back();
  impl_->streams.back().info = info;
  return int(impl_->streams.size() - 1);
}

Status AviWriter::SetFormat(int stream, std::span<const uint8_t> format) {
  if (Status s = impl_->CheckStream(stream); !s) return s;
  // Once chunks are in the file, the header space before them is fixed. A format of the same
  // length can still replace the old one; a longer or shorter one would shift the data.
  if (impl_->inPlace && impl_->inPlace->started() &&
      format.size() != impl_->streams[size_t(stream)].format.size()) {
    return Status::Error(impl_->path + ": the format of stream " + std::to_string(stream) +
                         " cannot change its size once chunks are written");
  }
  impl_->streams[size_t(stream)].format.assign(format.begin(), format.end());
  return Status::Ok();
}

Status AviWriter::SetStreamInfo(int stream, const AviStreamInfo& info) {
  if (Status s = impl_->CheckStream(stream); !s) return s;
  impl_->streams[size_t(stream)].info = info;
  return Status::Ok();
}

size_t AviWriter::StreamCount() const { return impl_->streams.size(); }

// An unknown stream number yields a shared default header instead of an error, so callers that
// must tell the difference compare with StreamCount first.
const AviStreamInfo& AviWriter::StreamInfo(int stream) const {
  static const AviStreamInfo none;
  return impl_->HasStream(stream) ? impl_->streams[size_t(stream)].info : none;
}

// The span points into the stream's own bytes and is valid until the next SetFormat on that
// stream, or until the writer is closed or abandoned.
std::span<const uint8_t> AviWriter::StreamFormat(int stream) const {
  if (!impl_->HasStream(stream)) return {};
  return impl_->streams[size_t(stream)].format;
}

int64_t AviWriter::StreamLength(int stream) const {
  return impl_->HasStream(stream) ? impl_->streams[size_t(stream)].Length() : 0;
}

Status AviWriter::AppendChunk(int stream, std::span<const uint8_t> data, bool key) {
  if (Status s = impl_->CheckAppend(stream, data.size()); !s) return s;
  if (impl_->inPlace) {
    Status s = impl_->inPlace->Append(impl_->streams, stream, data, key);
    return s ? s : Status::Error(impl_->ChunkName(stream) + ": " + s.message());
  }
  // The bytes go to the spool before the record is added, so a failed write leaves no chunk
  // pointing at missing data. The spool's offset becomes the chunk's location, with source 0.
  Result<uint64_t> at = impl_->spool->Append(data);
  if (!at) return Status::Error(impl_->ChunkName(stream) + ": " + at.message());
  impl_->Record(stream, StoredChunk{*at, uint32_t(data.size()), 0, 0, key});
  return Status::Ok();
}

Status AviWriter::AppendChunkFromFile(int stream, std::shared_ptr<const RandomAccessFile> file,
                                      std::span<const FileExtent> pieces, bool key) {
  // The stream is checked twice: here because CheckPieces builds messages from it, and in
  // CheckAppend once the total size is known.
  if (Status s = impl_->CheckStream(stream); !s) return s;
  uint64_t size = 0;
  if (Status s = impl_->CheckPieces(stream, file.get(), pieces, size); !s) return s;
  if (Status s = impl_->CheckAppend(stream, size); !s) return s;
  if (impl_->inPlace) {
    Status s =
        impl_->inPlace->AppendFromFile(impl_->streams, stream, file.get(), pieces, size, key);
    return s ? s : Status::Error(impl_->ChunkName(stream) + ": " + s.message());
  }
  StoredChunk chunk{0, uint32_t(size), 0, 0, key};
  // An empty chunk is still recorded, since it counts as a sample in streams measured by chunks.
  // It keeps source 0 and does not hold the file open.
  if (size == 0) {
    impl_->Record(stream, chunk);
    return Status::Ok();
  }
  chunk.source = impl_->FileNumber(file);
  auto nonEmpty = [](const FileExtent& p) { return p.size > 0; };
  // Only pieces with bytes count: sizes 0, 500, 0 make a single piece, whose file offset is the
  // location. With two such pieces and 7 extents already in the shared array, location is 7 and
  // pieceCount 2.
  chunk.pieceCount = uint32_t(std::count_if(pieces.begin(), pieces.end(), nonEmpty));
  // A single piece lives in the record; more go to the shared array.
  if (chunk.pieceCount == 1) {
    chunk.location = std::find_if(pieces.begin(), pieces.end(), nonEmpty)->offset;
  } else {
    chunk.location = impl_->pieces.size();
    std::copy_if(pieces.begin(), pieces.end(), std::back_inserter(impl_->pieces), nonEmpty);
  }
  impl_->Record(stream, chunk);
  return Status::Ok();
}

// After Close or Abandon both writers are gone and this returns false, so the outcome of Close has
// to be taken from its Status.
bool AviWriter::failed() const {
  if (impl_->inPlace) return impl_->inPlace->failed();
  return impl_->spool && impl_->spool->failed();
}

// Everything is released whether or not the write succeeded, so a failed Close cannot be tried
// again on the same writer.
Status AviWriter::Close(const Progress& progress) {
  if (impl_->finished) return Status::Error("closing " + impl_->path + ": closed already");
  Status s = impl_->Write(progress);
  impl_->Release();
  if (s) return s;
  return Status::Error("cannot write " + impl_->path + ": " + s.message());
}

void AviWriter::Abandon() { impl_->Release(); }

// Keeps the pointer, not the value: the flag must outlive Close, and null switches the check off.
void AviWriter::SetStopFlag(const std::atomic<bool>* stop) { impl_->stop = stop; }

}  // namespace zembrel
