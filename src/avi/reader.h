#pragma once

// Reads an AVI file: RIFF AVI 1.0 with idx1, and OpenDML (AVIX parts, indx and
// ix## indexes). A file without a usable index, or cut short inside its movi
// list, gets its index rebuilt by walking the movi chunks. Only headers and
// indexes are read when opening; sample data is read on demand with positioned
// reads, so one reader may serve several threads at once.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "avi/file_io.h"
#include "avi/index.h"
#include "avi/reader_decode_start.h"
#include "avi/status.h"
#include "avi/structs.h"

namespace zembrel {

struct FileExtent {
  uint64_t offset = 0;
  uint64_t size = 0;
};

struct AviStreamData {
  AviStreamInfo info;           // strh (+ strn); length as the index counts it
  std::vector<uint8_t> format;  // strf payload
  AviStreamIndex index;
};

class AviReader {
 public:
  static Result<std::shared_ptr<AviReader>> Open(const std::string& path);

  const std::string& path() const { return file_->path(); }
  const std::shared_ptr<RandomAccessFile>& file() const { return file_; }
  const AviMainHeader& mainHeader() const { return mainHeader_; }
  // The file information: sizes from avih, length in frames (see reader.cpp).
  const AviFileInfo& fileInfo() const { return fileInfo_; }

  size_t StreamCount() const { return streams_.size(); }
  const AviStreamData& Stream(size_t i) const { return streams_[i]; }

  // True when no usable index was found and the chunks were scanned instead.
  bool indexRebuilt() const { return indexRebuilt_; }
  bool isOpenDml() const { return openDml_; }
  // What was wrong with the file and how it was read anyway, for `info`.
  const std::vector<std::string>& warnings() const { return warnings_; }

  // Reads `count` samples from `start` into `buffer`, like the platform's stream
  // read: video and VBR audio deliver one chunk; audio with a sample size
  // delivers as many whole samples as fit, across chunk boundaries. With no
  // buffer, reports the size of the samples only. A negative count asks for
  // what is convenient: the rest of the chunk holding `start`.
  Status ReadSamples(size_t stream, int64_t start, int64_t count, uint8_t* buffer,
                     size_t bufferSize, int64_t* bytesRead, int64_t* samplesRead) const;

  // Where the bytes of samples [start, start + count) lie in the file, in
  // order; copying these extents is the same as reading the samples.
  Status SampleExtents(size_t stream, int64_t start, int64_t count,
                       std::vector<FileExtent>& out) const;

  // Where decoding must start for `frame` of video stream `stream` to come out
  // exactly (see reader_decode_start.h); reads the frames it needs to tell.
  DecodeStart DecodeStartFor(size_t stream, int64_t frame) const;

 private:
  AviReader() = default;
  // The stream exists and `start` is one of its samples.
  Status CheckSample(size_t stream, int64_t start) const;
  friend class AviParser;

  std::shared_ptr<RandomAccessFile> file_;
  AviMainHeader mainHeader_;
  AviFileInfo fileInfo_;
  std::vector<AviStreamData> streams_;
  bool indexRebuilt_ = false;
  bool openDml_ = false;
  std::vector<std::string> warnings_;
};

}  // namespace zembrel
