#pragma once

// The pictures of the libavcodec encoders and of uncompressed output: a
// reference-counted frame of one pixel format and size.

#include <memory>
#include <string>

#include "media/codec_frame_encoder.h"
#include "media/codec_libav.h"
#include "media/status.h"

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

// "yuv420p 720x576".
std::string PictureKindOf(int pixelFormat, int width, int height);

}  // namespace zembrel::libav
