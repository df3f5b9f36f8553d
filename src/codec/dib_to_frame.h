#pragma once

// Turns packed-bitmap pixel rows (16-bit RGB555, 24-bit BGR, 32-bit BGRX;
// bottom-up unless the height is negative) into a libavcodec picture of any
// pixel format the software scaler writes.

#include <cstdint>
#include <span>

#include "avi/status.h"
#include "avi/structs.h"
#include "codec/libav.h"

namespace zembrel::libav {

class DibToFrame {
 public:
  DibToFrame() = default;
  ~DibToFrame();
  DibToFrame(const DibToFrame&) = delete;
  DibToFrame& operator=(const DibToFrame&) = delete;

  // Fails for input the converter does not take (8-bit palettes, BI_BITFIELDS).
  Status Open(const BitmapInfoHeader& input, int pixelFormat);
  // Bytes of pixel rows one frame needs.
  size_t FrameBytes() const { return size_t(rowBytes_) * size_t(height_); }
  // Writes the picture into `frame`, which has the size and format of Open.
  Status Convert(std::span<const uint8_t> pixels, AVFrame& frame);
  // The same from rows already top-down, `stride` bytes apart, read in place;
  // the scaler's vector code may read up to 64 bytes past the last row.
  Status ConvertRows(const uint8_t* top, int stride, AVFrame& frame);

 private:
  int width_ = 0;
  int height_ = 0;
  bool topDown_ = false;
  uint32_t rowBytes_ = 0;
  size_t usedBytes_ = 0;
  uint8_t* staging_ = nullptr;  // top-down rows with slack for the scaler's reads
  int stride_ = 0;
  SwsPtr sws_;
};

}  // namespace zembrel::libav
