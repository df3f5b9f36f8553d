#pragma once

// Writes an AVI file chunk by chunk as the chunks are appended, in the order
// appended, so that writing it takes no more room on the disk than the file
// itself. Appended in time order, the file is interleaved as a file laid out on
// Close would be. Room for the header list is kept at the front when the first
// chunk comes, big enough for OpenDML's super indexes of up to
// kReservedParts RIFF parts per stream; the streams cannot change from then
// on. RIFF parts are closed (their indexes written, their sizes filled in) as
// they fill up, the header list last.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "avi/file_io.h"
#include "avi/reader.h"
#include "avi/status.h"
#include "avi/writer_emit.h"

namespace zembrel {

class InPlaceWriter {
 public:
  // At 1 GiB parts, files of up to 256 GiB.
  static constexpr size_t kReservedParts = 256;

  InPlaceWriter(std::unique_ptr<OutputFile> out, uint64_t partBytes);
  ~InPlaceWriter();
  InPlaceWriter(const InPlaceWriter&) = delete;
  InPlaceWriter& operator=(const InPlaceWriter&) = delete;

  // True once the first chunk is in the file: the streams are fixed.
  bool started() const { return started_; }
  bool failed() const { return failed_; }

  // Writes one chunk of `stream` and records it in `streams`. The bytes are
  // given, or copied from `file` piece by piece.
  Status Append(std::vector<WriterStream>& streams, int stream, std::span<const uint8_t> data,
                bool key);
  Status AppendFromFile(std::vector<WriterStream>& streams, int stream,
                        const RandomAccessFile* file, std::span<const FileExtent> pieces,
                        uint64_t size, bool key);

  // Closes the last part, writes the header list and puts the file under its
  // name (with `sync`, on the disk).
  Status Finish(std::span<const WriterStream> streams, const EmitProgress& progress, bool sync);
  // Drops the file.
  void Discard();

 private:
  struct PartStart {
    uint64_t offset = 0;          // of the RIFF header
    uint64_t moviOffset = 0;      // of the movi list header
    std::vector<size_t> first;    // per stream: its first chunk in this part
    std::vector<uint64_t> bytes;  // per stream: its bytes before this part
  };

  Status Start(std::span<const WriterStream> streams);
  Status BeginChunk(std::vector<WriterStream>& streams, int stream, uint64_t size);
  Status EndChunk(std::vector<WriterStream>& streams, int stream, uint64_t at, uint64_t size,
                  bool key);
  uint64_t PartCost(std::span<const WriterStream> streams, int stream, uint64_t size) const;
  Status StartPart(std::span<const WriterStream> streams);
  Status EndPart(std::span<const WriterStream> streams, bool openDml);
  Status WriteStandardIndexes(std::span<const WriterStream> streams);
  Status WriteIdx1(std::span<const WriterStream> streams);
  Status Fail(Status status);

  std::unique_ptr<OutputFile> out_;
  uint64_t partBytes_;
  bool started_ = false;
  bool failed_ = false;
  bool openDml_ = false;
  uint64_t headerListBytes_ = 0;
  std::vector<uint32_t> chunkIds_;
  PartStart part_;
  // Stream of each chunk of the first part, in file order, for its idx1.
  std::vector<uint8_t> firstPartOrder_;
  // Per stream, the super index entries of its closed parts.
  std::vector<std::vector<SuperIndexEntry>> superIndex_;
  uint32_t firstPartVideoChunks_ = 0;
};

}  // namespace zembrel
