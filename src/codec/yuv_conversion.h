#pragma once

// Pictures into 8-bit Y'CbCr 4:2:0: a decoded libavcodec picture (its planes
// copied as they are when it is 4:2:0 already, converted by the software scaler
// otherwise) and packed-bitmap rows, converted exactly as the two-codec pass
// converts the original for its encoders.

#include <cstdint>
#include <memory>
#include <span>

#include "avi/status.h"
#include "avi/structs.h"
#include "codec/libav.h"
#include "codec/yuv_picture.h"

namespace zembrel::libav {

class DibToFrame;

// Full-range 4:2:0, as JPEG decoders give it, becomes limited range through
// one table per plane that maps each sample on its own, as the scaler maps it
// at the same size; the tables are read off the scaler itself (SampleTables).
class FrameToYuv {
 public:
  FrameToYuv();
  ~FrameToYuv();
  Status Convert(const AVFrame& frame, YuvPicture& picture);

 private:
  struct SampleTables;
  SwsPtr sws_;
  std::unique_ptr<SampleTables> tables_;  // when the scaler's mapping is one
  int sourceFormat_ = -1;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace zembrel::libav

namespace zembrel {

class DibToYuv {
 public:
  DibToYuv();
  ~DibToYuv();
  DibToYuv(const DibToYuv&) = delete;
  DibToYuv& operator=(const DibToYuv&) = delete;

  // `header` describes `pixels`, the rows of a packed bitmap; fails for input
  // the converter does not take (8-bit palettes, BI_BITFIELDS).
  Status Convert(const BitmapInfoHeader& header, std::span<const uint8_t> pixels,
                 YuvPicture& picture);
  // The same pixels as rows already top-down, `stride` bytes apart, read where
  // they are (64 bytes readable past the last row); the header's height says
  // only how many rows there are.
  Status ConvertRows(const BitmapInfoHeader& header, const uint8_t* top, int stride,
                     YuvPicture& picture);

 private:
  Status Prepare(const BitmapInfoHeader& header, YuvPicture& picture);

  std::unique_ptr<libav::DibToFrame> converter_;
  BitmapInfoHeader opened_;
  libav::FramePtr frame_;
};

}  // namespace zembrel
