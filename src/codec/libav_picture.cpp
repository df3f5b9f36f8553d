/*
 * Allocates reference-counted frames of one pixel format and size, fills them from packed bitmap
 * rows, and lends them to an encoder. Open has to come first, since it stores the format and size
 * that New, Kind and FrameOf rely on. Each write, whether from Convert or CopyFrom, goes through
 * Writable, so pixels an encoder still references are not overwritten.
 */
#include "codec/libav_picture.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace zembrel::libav {

namespace {

Status AllocateBuffer(AVFrame& frame) {
  if (av_frame_get_buffer(&frame, 0) < 0) return Status::Error("out of memory for pictures");
  return Status::Ok();
}

void FillBlack(AVFrame& frame) {
  ptrdiff_t linesizes[4];
  // AVFrame keeps its line sizes as int while av_image_fill_black takes ptrdiff_t, so the four
  // values are widened one by one.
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
  // av_frame_unref resets these fields along with the buffer, and av_frame_get_buffer needs them
  // to size the new one. The new buffer is not blackened, so the caller has to write the whole
  // picture.
  int width = frame.width;
  int height = frame.height;
  av_frame_unref(&frame);
  frame.format = format;
  frame.width = width;
  frame.height = height;
  if (Status s = AllocateBuffer(frame); !s) return s;
  return &frame;
}

Status LibavPicture::CopyFrom(const LibavPicture& other) {
  Result<AVFrame*> frame = Writable();
  if (!frame) return frame.status();
  // Both frames need the same format; a mismatch is reported only after Writable may have replaced
  // this picture's buffer, so its old pixels can be gone by then.
  if (av_frame_copy(*frame, other.frame_.get()) < 0) {
    return Status::Error("pictures of different formats cannot be copied");
  }
  return Status::Ok();
}

Status EncoderPictures::Open(const BitmapInfoHeader& input, int pixelFormat) {
  format_ = pixelFormat;
  width_ = input.width;
  // A negative height marks top-down rows; a frame needs the plain row count, so -576 becomes 576.
  height_ = input.height < 0 ? -input.height : input.height;
  return converter_.Open(input, pixelFormat);
}

std::string EncoderPictures::Kind() const {
  const char* name = av_get_pix_fmt_name(AVPixelFormat(format_));
  return std::string(name ? name : "?") + " " + std::to_string(width_) + "x" +
         std::to_string(height_);
}

Result<std::unique_ptr<EncoderPicture>> EncoderPictures::New() const {
  return LibavPicture::New(format_, width_, height_);
}

Status EncoderPictures::Convert(std::span<const uint8_t> pixels, EncoderPicture& picture) {
  Result<AVFrame*> frame = static_cast<LibavPicture&>(picture).Writable();
  if (!frame) return frame.status();
  return converter_.Convert(pixels, **frame);
}

Status EncoderPictures::Copy(const EncoderPicture& from, EncoderPicture& to) const {
  return static_cast<LibavPicture&>(to).CopyFrom(static_cast<const LibavPicture&>(from));
}

const AVFrame* EncoderPictures::FrameOf(const EncoderPicture& picture) const {
  const AVFrame& frame = static_cast<const LibavPicture&>(picture).frame();
  // The cast assumes a LibavPicture; this comparison then turns away one made for another format
  // or size.
  if (frame.format != format_ || frame.width != width_ || frame.height != height_) return nullptr;
  return &frame;
}

}  // namespace zembrel::libav
