#pragma once

// The pictures of the libavcodec encoders and of uncompressed output: a
// reference-counted frame of one pixel format and size, made and filled from
// packed-bitmap pixels by an encoder's EncoderPictures.

#include <memory>
#include <span>
#include <string>

#include "avi/status.h"
#include "avi/structs.h"
#include "codec/dib_to_frame.h"
#include "codec/frame_encoder.h"
#include "codec/libav.h"

namespace zembrel::libav {

class LibavPicture : public EncoderPicture {
 public:
  // A black picture (every byte zero for RGB formats, black for YUV).
  static Result<std::unique_ptr<EncoderPicture>> New(int pixelFormat, int width, int height);

  // The frame to convert into: a buffer of its own, fresh if an encoder still
  // holds a reference to the old one.
  Result<AVFrame*> Writable();
  const AVFrame& frame() const { return *frame_; }
  Status CopyFrom(const LibavPicture& other);

 private:
  FramePtr frame_;
};

// One encoder's pictures: of its pixel format, the input's size.
class EncoderPictures {
 public:
  // Fails for input the converter does not take.
  Status Open(const BitmapInfoHeader& input, int pixelFormat);

  // "yuv420p 720x576".
  std::string Kind() const;
  Result<std::unique_ptr<EncoderPicture>> New() const;
  Status Convert(std::span<const uint8_t> pixels, EncoderPicture& picture);
  Status Copy(const EncoderPicture& from, EncoderPicture& to) const;
  // The frame of a picture of this kind; null for one of another kind.
  const AVFrame* FrameOf(const EncoderPicture& picture) const;

 private:
  int format_ = -1;
  int width_ = 0;
  int height_ = 0;
  DibToFrame converter_;
};

}  // namespace zembrel::libav
