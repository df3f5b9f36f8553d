/*
 * Wraps a picture's planes in a temporary AVFrame and has PictureToDib write them as 24-bit rows
 * into a bitmap allocated here. Empty or wrongly sized pictures fail before anything is allocated.
 */
#include "codec/yuv_to_dib.h"

extern "C" {
#include <libavutil/frame.h>
}

#include "codec/libav.h"
#include "codec/picture_to_dib.h"

namespace zembrel {

YuvToDib::YuvToDib() : converter_(std::make_unique<libav::PictureToDib>()) {}

YuvToDib::~YuvToDib() = default;

Status YuvToDib::Convert(const YuvPicture& picture, DibBuffer& dib) {
  if (picture.empty()) return Status::Error("no picture to convert");
  if (Status size = CheckFrameSize(picture.width(), picture.height(), "the picture"); !size) {
    return size;
  }
  // The frame only points at the planes: they stay the picture's.
  libav::FramePtr frame(av_frame_alloc());
  if (!frame) return Status::Error("out of memory converting a picture");
  frame->format = AV_PIX_FMT_YUV420P;
  frame->width = picture.width();
  frame->height = picture.height();
  frame->colorspace = AVCOL_SPC_UNSPECIFIED;
  frame->color_range = AVCOL_RANGE_UNSPECIFIED;
  for (int plane = 0; plane < 3; ++plane) {
    // AVFrame has only non-const plane pointers, hence the cast.
    frame->data[plane] = const_cast<uint8_t*>(picture.Data(plane));
    frame->linesize[plane] = picture.Stride(plane);
  }
  BitmapInfoHeader header;
  header.width = picture.width();
  // A positive height declares the rows bottom-up.
  header.height = picture.height();
  header.bitCount = 24;
  header.sizeImage = uint32_t(DibPixelBytes(header));
  // Must come before the conversion, which writes into dib.pixels(); the sizes come from the
  // header filled in above.
  dib.Allocate(header, {});
  return converter_->Convert(*frame, header.width, header.height, dib.pixels(),
                             DibRowBytes(header.width, 24));
}

}  // namespace zembrel
