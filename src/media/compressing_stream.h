#pragma once

// A stream that compresses what is written to it: frames go in as packed-bitmap
// pixels, encoded samples go out into a video stream of a file being written,
// one sample per frame. The target stream gets the codec's FourCC in its header
// and the encoder's format (bitmap header with any extradata).

#include <cstddef>
#include <memory>
#include <span>

#include "avi/status.h"
#include "codec/frame_encoder.h"
#include "codec/options.h"
#include "media/cavi_stream.h"

namespace zembrel {

class CompressingStream {
 public:
  // Does not open the encoder yet: that needs the input format (SetFormat).
  // `encoderThreads`: the codec's own threads (0: as many as it likes).
  CompressingStream(CAVIStream& target, CompressionOptions options, int framesPerSecond,
                    int encoderThreads = 0);
  ~CompressingStream();
  CompressingStream(const CompressingStream&) = delete;
  CompressingStream& operator=(const CompressingStream&) = delete;

  // The input format: the decoded frames' bitmap header and colour table. Opens
  // the encoder and sets the target's header handler and format. The error
  // names the codec and why it refused.
  Status SetFormat(std::span<const uint8_t> inputFormat);
  // Encodes one frame and appends its sample; flags 0x10 forces a key frame.
  // Not safe to call from two threads at once; two streams may run side by side.
  Status Write(std::span<const uint8_t> pixels, int flags);

  // Write in two steps, so that one picture converted by one stream can be
  // compressed by every stream that takes its kind, and the conversion can run
  // on another thread than the compression (Convert and WritePicture may run
  // at once, each on one thread).
  bool TakesPicturesOf(const CompressingStream& other) const;
  Result<std::unique_ptr<EncoderPicture>> NewPicture() const;
  Status Convert(std::span<const uint8_t> pixels, EncoderPicture& picture);
  Status WritePicture(const EncoderPicture& picture, int flags);
  // Makes `to` show what `from` shows (pictures of this stream's kind).
  Status CopyPicture(const EncoderPicture& from, EncoderPicture& to) const;

  // Encoding in pieces: each piece, from a key frame on, by an encoder of its
  // own made here (with the input format set), its samples appended to the
  // target in order. Only where the codec encodes afresh from key frames do
  // the pieces give the samples of one encoder.
  bool EncodesAfreshFromKeyFrames() const;
  // An encoder like the stream's own whose first frame is `firstFrame`; fails
  // when its format is not the target's.
  Result<std::unique_ptr<FrameEncoder>> NewEncoder(int64_t firstFrame, int threads) const;
  // Convert and compress with one of those encoders; errors name the codec.
  Status ConvertWith(FrameEncoder& encoder, std::span<const uint8_t> pixels,
                     EncoderPicture& picture) const;
  Status EncodeWith(FrameEncoder& encoder, const EncoderPicture& picture, int flags,
                    EncodedSample& out) const;
  // Appends a sample one of those encoders made.
  Status AppendSample(const EncodedSample& sample);

  const CompressionOptions& options() const { return options_; }
  // Bytes of pixels one frame of the input format holds (0 before SetFormat).
  size_t InputFrameBytes() const { return inputFrameBytes_; }

 private:
  Status CodecError(const std::string& what) const;

  CAVIStream& target_;
  CompressionOptions options_;
  int framesPerSecond_;
  int encoderThreads_;
  BitmapInfoHeader input_;
  std::unique_ptr<FrameEncoder> encoder_;
  size_t inputFrameBytes_ = 0;
  // Reused from frame to frame, so encoding allocates only what the codec does.
  EncodedSample sample_;
};

}  // namespace zembrel
