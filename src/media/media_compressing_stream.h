#pragma once

// A stream that compresses what is written to it: frames go in as packed-bitmap
// pixels, encoded samples go out into a video stream of a file being written,
// one sample per frame. The target stream gets the codec's FourCC in its header
// and the encoder's format (bitmap header with any extradata).

#include <memory>
#include <span>

#include "media/cavi_stream.h"
#include "media/codec_options.h"
#include "media/status.h"

namespace zembrel {

class FrameEncoder;

class CompressingStream {
 public:
  // Does not open the encoder yet: that needs the input format (SetFormat).
  CompressingStream(CAVIStream& target, CompressionOptions options, int framesPerSecond);
  ~CompressingStream();

  // The input format: the decoded frames' bitmap header and colour table. Opens
  // the encoder and sets the target's header handler and format. The error
  // names the codec and why it refused.
  Status SetFormat(std::span<const uint8_t> inputFormat);
  // Encodes one frame and appends its sample; flags 0x10 forces a key frame.
  Status Write(std::span<const uint8_t> pixels, int flags);

  const CompressionOptions& options() const { return options_; }

 private:
  CAVIStream& target_;
  CompressionOptions options_;
  int framesPerSecond_;
  std::unique_ptr<FrameEncoder> encoder_;
};

}  // namespace zembrel
