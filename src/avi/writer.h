#pragma once

// Writes an AVI file. Samples are appended per stream, in any order of streams
// (the final writer and the merge append all video, then all audio); the file
// on disk is laid out interleaved by time when it is closed. Appended bytes are
// spooled to an anonymous file beside the output; bytes that come from another
// file are only referenced and copied once, on Close. A writer whose caller
// appends in time order (the compression pass) can write in place instead:
// each chunk goes to the file as it comes, so the file needs no spool beside
// it (see InPlaceWriter). Under 1 GiB the result is an AVI 1.0 file with idx1;
// beyond it OpenDML (AVIX parts, indx and ix## indexes) with idx1 over the first
// part. Nothing appears under the output's name until Close has written
// everything, and an old file of that name stays as it was until then; a
// writer destroyed without Close leaves nothing (see TemporaryFile).

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "avi/file_io.h"
#include "avi/reader.h"
#include "avi/status.h"
#include "avi/structs.h"

namespace zembrel {

struct AviWriterOptions {
  // From this total size on the file is OpenDML, in RIFF parts of about this size.
  uint64_t partBytes = uint64_t(1) << 30;
  // Close returns only once the file and its name are on the disk. Off by
  // default: a movie is complete under its name only after the rename, so a
  // crash of the program never leaves a half-written file, and waiting for the
  // disk would double the time of writing a movie of gigabytes. Small files
  // whose loss would hurt more (projects, oracle files) are synced by their writers.
  bool sync = false;
  // Chunks go to the file as they are appended, in the order appended; the
  // streams (number, formats) are fixed by the first append.
  bool inPlace = false;
};

class AviWriter {
 public:
  // Progress of Close: bytes written so far and in all.
  using Progress = std::function<void(uint64_t done, uint64_t total)>;

  // Checks that the file can be written where it is to go; nothing is written
  // under `path` yet.
  static Result<std::unique_ptr<AviWriter>> Create(const std::string& path);
  static Result<std::unique_ptr<AviWriter>> Create(const std::string& path,
                                                   const AviWriterOptions& options);
  ~AviWriter();

  const std::string& path() const;

  // A new empty stream with this header; returns its number (0, 1, ...), or
  // -1 once closed, past the 100 streams chunk ids can number, or (in place)
  // once a chunk was appended.
  // Length, suggested buffer size and the main header are computed on Close.
  int AddStream(const AviStreamInfo& info);
  Status SetFormat(int stream, std::span<const uint8_t> format);
  // Replaces a stream's header (a compressing stream sets its codec's FourCC).
  Status SetStreamInfo(int stream, const AviStreamInfo& info);
  size_t StreamCount() const;
  const AviStreamInfo& StreamInfo(int stream) const;
  std::span<const uint8_t> StreamFormat(int stream) const;
  // Samples appended so far: chunks for video and VBR audio, bytes / sample
  // size for audio with a sample size.
  int64_t StreamLength(int stream) const;

  // Appends one chunk of these bytes.
  Status AppendChunk(int stream, std::span<const uint8_t> data, bool key);
  // Appends one chunk made of pieces of another file, taken in order.
  Status AppendChunkFromFile(int stream, std::shared_ptr<const RandomAccessFile> file,
                             std::span<const FileExtent> pieces, bool key);

  // True once an append failed (the spool or the file could not be written);
  // later appends fail.
  bool failed() const;

  // Writes the file and moves it under its name. The outcome says what failed.
  Status Close(const Progress& progress = {});
  // Drops everything; nothing is left on disk.
  void Abandon();
  // While `stop` is set, Close gives up at its next chunk, as a failed write
  // does: nothing shows under the name and an old file there stays.
  void SetStopFlag(const std::atomic<bool>* stop);

 private:
  struct Impl;
  explicit AviWriter(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace zembrel
