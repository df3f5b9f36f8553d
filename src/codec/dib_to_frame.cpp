/*
 * Converts the pixel rows of an uncompressed bitmap to another pixel format at the same size,
 * through libswscale. Open picks the source format, lays out a padded staging buffer and creates
 * the scaler, so it must succeed before the first conversion. Convert copies a frame into staging_
 * with the top row first and hands it to ConvertRows, which runs the scaler.
 */
#include "codec/dib_to_frame.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/mem.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <cstring>
#include <string>

namespace zembrel::libav {

namespace {

// BI_RGB at 16 bits means 5-5-5, and the fourth byte at 32 bits is ignored. AV_PIX_FMT_NONE makes
// Open refuse the depth.
AVPixelFormat DibPixelFormat(uint16_t bitCount) {
  switch (bitCount) {
    case 16:
      return AV_PIX_FMT_RGB555LE;
    case 24:
      return AV_PIX_FMT_BGR24;
    case 32:
      return AV_PIX_FMT_BGR0;
    default:
      return AV_PIX_FMT_NONE;
  }
}

}  // namespace

DibToFrame::~DibToFrame() { av_free(staging_); }

Status DibToFrame::Open(const BitmapInfoHeader& input, int pixelFormat) {
  AVPixelFormat source = DibPixelFormat(input.bitCount);
  if (input.compression != kBiRgb || source == AV_PIX_FMT_NONE) {
    return Status::Error("input frames must be 16, 24 or 32-bit BI_RGB, not " +
                         std::to_string(input.bitCount) + "-bit with compression " +
                         std::to_string(input.compression));
  }
  width_ = input.width;
  height_ = input.height < 0 ? -input.height : input.height;
  topDown_ = input.height < 0;
  rowBytes_ = DibRowBytes(input.width, input.bitCount);
  // Pixel bytes without the row's padding: 5 pixels at 24 bits use 15 bytes of a 16-byte row.
  usedBytes_ = size_t(width_) * (input.bitCount / 8);
  // Rounds up to a multiple of 64 with at least 64 spare bytes after the pixels: 1920 row bytes
  // give 1984.
  stride_ = int((rowBytes_ + 64 + 63) & ~63u);
  staging_ = static_cast<uint8_t*>(av_mallocz(size_t(stride_) * size_t(height_ + 1)));
  if (!staging_) return Status::Error("out of memory for input frames");
  sws_.reset(sws_getContext(width_, height_, source, width_, height_, AVPixelFormat(pixelFormat),
                            SWS_BICUBIC, nullptr, nullptr, nullptr));
  if (!sws_) {
    const char* name = av_get_pix_fmt_name(AVPixelFormat(pixelFormat));
    return Status::Error(std::string("no conversion from the input to ") + (name ? name : "?"));
  }
  return Status::Ok();
}

Status DibToFrame::Convert(std::span<const uint8_t> pixels, AVFrame& frame) {
  if (pixels.size() < FrameBytes()) {
    return Status::Error("frame has " + std::to_string(pixels.size()) + " bytes, " +
                         std::to_string(FrameBytes()) + " expected");
  }
  for (int y = 0; y < height_; ++y) {
    // Bottom-up input is flipped here: with 480 rows, y = 0 reads stored row 479.
    int stored = topDown_ ? y : height_ - 1 - y;
    std::memcpy(staging_ + size_t(y) * size_t(stride_), pixels.data() + size_t(stored) * rowBytes_,
                usedBytes_);
  }
  return ConvertRows(staging_, stride_, frame);
}

Status DibToFrame::ConvertRows(const uint8_t* top, int stride, AVFrame& frame) {
  const uint8_t* planes[4] = {top, nullptr, nullptr, nullptr};
  int strides[4] = {stride, 0, 0, 0};
  int rows = sws_scale(sws_.get(), planes, strides, 0, height_, frame.data, frame.linesize);
  // sws_scale returns the rows it wrote, or a negative error; both a shortfall and an error end up
  // here.
  if (rows != height_) {
    return Status::Error("conversion gave " + std::to_string(rows) + " of " +
                         std::to_string(height_) + " rows");
  }
  return Status::Ok();
}

}  // namespace zembrel::libav
