#pragma once

// Encodes packed-bitmap pixels with a libavcodec encoder, one sample per frame:
// no B-frames and no delay, so sample i is frame i. A frame marked key is
// encoded as an intra frame; others are not forced.
//
// Encoding is two steps, conversion into the encoder's picture format and
// compression, so that one converted picture can feed every encoder that takes
// the same format, and the conversion can run on another thread than the
// compression.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "avi/status.h"
#include "avi/structs.h"
#include "codec/options.h"

namespace zembrel {

// A frame in an encoder's picture format (pixel format and size); only the
// encoders that made it, or ones of the same PictureKind, look inside.
class EncoderPicture {
 public:
  virtual ~EncoderPicture() = default;
};

struct EncodedSample {
  std::vector<uint8_t> data;
  bool key = false;
};

class FrameEncoder {
 public:
  // `input` describes the pixels handed to Encode (bit depth, size, bottom-up
  // rows padded to 4 bytes). Fails with a message naming the codec when it
  // refuses the options or the frame format.
  // `threads`: the codec's own threads (0: as many as it likes), which make
  // some codecs' samples depend on their number.
  static Result<std::unique_ptr<FrameEncoder>> Open(const CompressionOptions& options,
                                                    const BitmapInfoHeader& input,
                                                    int framesPerSecond, int threads = 0);
  virtual ~FrameEncoder() = default;

  virtual uint32_t FourCC() const = 0;
  // The stream's format: a BITMAPINFOHEADER for the encoded frames, followed by
  // any extradata the decoder needs.
  virtual std::vector<uint8_t> OutputFormat() const = 0;

  // Encoders whose kinds are equal take each other's pictures.
  virtual std::string PictureKind() const = 0;
  // A picture to Convert into, black until then.
  virtual Result<std::unique_ptr<EncoderPicture>> NewPicture() const = 0;
  // Fills `picture` from packed-bitmap pixels of the input format. May run on
  // one thread while EncodePicture runs on another, but not on two at once.
  virtual Status Convert(std::span<const uint8_t> pixels, EncoderPicture& picture) = 0;
  // Compresses a picture of this encoder's kind. It only reads the picture, so
  // two encoders may compress the same picture at once.
  virtual Status EncodePicture(const EncoderPicture& picture, bool key, EncodedSample& out) = 0;
  // Makes `to` show what `from` shows (both of this encoder's kind).
  virtual Status CopyPicture(const EncoderPicture& from, EncoderPicture& to) const = 0;
  // Both steps at once.
  Status Encode(std::span<const uint8_t> pixels, bool key, EncodedSample& out);
  // The number of the next frame compressed, 0 at the start: an encoder that
  // starts a movie in the middle stamps its frames with their own times.
  virtual void StartAt(int64_t frame) { (void)frame; }

 private:
  std::unique_ptr<EncoderPicture> pictures_[2];  // for Encode
  int next_ = 0;
};

}  // namespace zembrel
