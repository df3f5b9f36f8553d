/*
 * Wraps one libav frame as an encoder picture. New allocates it with its buffer and blackens it;
 * Writable, which CopyFrom also uses, hands it out for overwriting and swaps in a fresh buffer
 * when the old one is shared. That swap keeps the pixel format and size.
 */
#include "media/codec_libav_picture.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace zembrel::libav {

namespace {

// Format, width and height must be set beforehand, as libav derives the buffer size from them.
Status AllocateBuffer(AVFrame& frame) {
  if (av_frame_get_buffer(&frame, 0) < 0) return Status::Error("out of memory for pictures");
  return Status::Ok();
}

void FillBlack(AVFrame& frame) {
  ptrdiff_t linesizes[4];
  // av_image_fill_black takes ptrdiff_t line sizes, while the frame stores them as int.
  for (int i = 0; i < 4; ++i) linesizes[i] = frame.linesize[i];
  av_image_fill_black(frame.data, linesizes, AVPixelFormat(frame.format), frame.color_range,
                      frame.width, frame.height);
}

}  // namespace

Result<std::unique_ptr<EncoderPicture>> LibavPicture::New(int pixelFormat, int width, int height) {
  auto picture = std::make_unique<LibavPicture>();
  picture->frame_.reset(av_frame_alloc());
  if (!picture->frame_) return Status::Error("out of memory for pictures");
  AVFrame& frame = *picture->frame_;
  frame.format = pixelFormat;
  frame.width = width;
  frame.height = height;
  if (Status s = AllocateBuffer(frame); !s) return s;
  FillBlack(frame);
  std::unique_ptr<EncoderPicture> result = std::move(picture);
  return result;
}

Result<AVFrame*> LibavPicture::Writable() {
  AVFrame& frame = *frame_;
  if (av_frame_is_writable(&frame)) return &frame;
  // The old pixels are about to be replaced: a new buffer, not a copy.
  int format = frame.format;
  int width = frame.width;
  int height = frame.height;
  // Unreferencing resets the frame's fields too, hence the saved format and size.
  av_frame_unref(&frame);
  frame.format = format;
  frame.width = width;
  frame.height = height;
  if (Status s = AllocateBuffer(frame); !s) return s;
  return &frame;
}

// The old pixels may be gone even when the copy then fails.
Status LibavPicture::CopyFrom(const LibavPicture& other) {
  Result<AVFrame*> frame = Writable();
  if (!frame) return frame.status();
  if (av_frame_copy(*frame, other.frame_.get()) < 0) {
    return Status::Error("pictures of different formats cannot be copied");
  }
  return Status::Ok();
}

std::string PictureKindOf(int pixelFormat, int width, int height) {
  const char* name = av_get_pix_fmt_name(AVPixelFormat(pixelFormat));
  return std::string(name ? name : "?") + " " + std::to_string(width) + "x" +
         std::to_string(height);
}

}  // namespace zembrel::libav
