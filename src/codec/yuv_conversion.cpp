/*
 * Brings frames and bitmaps into the 4:2:0 planes of a YuvPicture. FrameToYuv copies planes that
 * already fit and sends other formats through swscale; DibToYuv wraps the picture's planes in an
 * AVFrame so that its converter writes straight into them. Both size the picture before writing to
 * it, and both keep their converter between calls until the input's format or size changes.
 */
#include "codec/yuv_conversion.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <cstring>
#include <string>

#include "codec/dib_to_frame.h"

namespace zembrel::libav {
namespace {

// The frame only borrows the planes: its pointers go stale once the picture is resized, so Prepare
// sets them again on each call.
void PointFrameAt(AVFrame& frame, YuvPicture& picture) {
  for (int p = 0; p < 3; ++p) {
    frame.data[p] = picture.Data(p);
    frame.linesize[p] = picture.Stride(p);
  }
}

void CopyPlanes(const AVFrame& frame, YuvPicture& picture) {
  for (int p = 0; p < 3; ++p) {
    size_t bytes = size_t(picture.PlaneWidth(p));
    for (int y = 0; y < picture.PlaneHeight(p); ++y) {
      // The two strides can differ, so rows are copied singly; the signed offset also allows a
      // negative linesize.
      std::memcpy(picture.Data(p) + size_t(y) * size_t(picture.Stride(p)),
                  frame.data[p] + ptrdiff_t(y) * frame.linesize[p], bytes);
    }
  }
}

}  // namespace

Status FrameToYuv::Convert(const AVFrame& frame, YuvPicture& picture) {
  picture.Resize(frame.width, frame.height);
  if (frame.format == AV_PIX_FMT_YUV420P) {
    CopyPlanes(frame, picture);
    return Status::Ok();
  }
  // A context that could not be created stays null, so the next call tries again even for the same
  // format and size.
  if (!sws_ || sourceFormat_ != frame.format || width_ != frame.width || height_ != frame.height) {
    sws_.reset(sws_getContext(frame.width, frame.height, AVPixelFormat(frame.format), frame.width,
                              frame.height, AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr,
                              nullptr));
    sourceFormat_ = frame.format;
    width_ = frame.width;
    height_ = frame.height;
  }
  if (!sws_) {
    const char* name = av_get_pix_fmt_name(AVPixelFormat(frame.format));
    return Status::Error(std::string("no conversion from ") + (name ? name : "unknown") +
                         " to yuv420p");
  }
  uint8_t* planes[4] = {picture.Data(0), picture.Data(1), picture.Data(2), nullptr};
  int strides[4] = {picture.Stride(0), picture.Stride(1), picture.Stride(2), 0};
  int rows = sws_scale(sws_.get(), frame.data, frame.linesize, 0, frame.height, planes, strides);
  // The whole frame goes in as one slice, so a full conversion returns exactly its height.
  if (rows != frame.height) return Status::Error("conversion to yuv420p failed");
  return Status::Ok();
}

}  // namespace zembrel::libav

namespace zembrel {

// Defined here, where DibToFrame is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete it.
DibToYuv::DibToYuv() = default;
DibToYuv::~DibToYuv() = default;

Status DibToYuv::Convert(const BitmapInfoHeader& header, std::span<const uint8_t> pixels,
                         YuvPicture& picture) {
  if (Status s = Prepare(header, picture); !s) return s;
  return converter_->Convert(pixels, *frame_);
}

Status DibToYuv::ConvertRows(const BitmapInfoHeader& header, const uint8_t* top, int stride,
                             YuvPicture& picture) {
  if (Status s = Prepare(header, picture); !s) return s;
  return converter_->ConvertRows(top, stride, *frame_);
}

Status DibToYuv::Prepare(const BitmapInfoHeader& header, YuvPicture& picture) {
  // Heights are compared with their sign, so going from 480 to -480 reopens the converter for the
  // other row order.
  bool same = converter_ && opened_.width == header.width && opened_.height == header.height &&
              opened_.bitCount == header.bitCount && opened_.compression == header.compression;
  if (!same) {
    converter_ = std::make_unique<libav::DibToFrame>();
    frame_.reset(av_frame_alloc());
    if (!frame_) return Status::Error("out of memory for pictures");
    Status opened = converter_->Open(header, AV_PIX_FMT_YUV420P);
    if (!opened) {
      // Dropped so that the next call cannot take a converter that failed to open for a match.
      converter_.reset();
      return opened;
    }
    opened_ = header;
  }
  int height = header.height < 0 ? -header.height : header.height;
  picture.Resize(header.width, height);
  AVFrame& frame = *frame_;
  frame.format = AV_PIX_FMT_YUV420P;
  frame.width = header.width;
  frame.height = height;
  libav::PointFrameAt(frame, picture);
  return Status::Ok();
}

}  // namespace zembrel
