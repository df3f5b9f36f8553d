#pragma once

// Turns a decoded picture into 24-bit BGR bitmap rows, bottom-up, with the
// software scaler set up as the ffmpeg command line sets it (bicubic, the
// picture's own YCbCr matrix and range), so the pixels match ffmpeg's own
// conversion to bgr24 byte for byte.

#include <cstdint>
#include <memory>

#include "avi/status.h"
#include "codec/libav.h"

namespace zembrel::libav {

class PictureToDib {
 public:
  PictureToDib();
  ~PictureToDib();
  PictureToDib(const PictureToDib&) = delete;
  PictureToDib& operator=(const PictureToDib&) = delete;

  // Writes `width` x `height` pixels (the picture is scaled when its size
  // differs) as rows `rowBytes` apart, the bottom row first.
  Status Convert(const AVFrame& picture, int width, int height, uint8_t* rows, uint32_t rowBytes);
  // The same pixels written top-down into `top`, rows TopDownStride(width)
  // apart, each row's bytes from its last pixel to `rowBytes` zero; the block
  // holds that many rows, starting 64-byte aligned.
  Status ConvertTopDown(const AVFrame& picture, int width, int height, uint8_t* top,
                        uint32_t rowBytes);
  // Rows with the slack the scaler's vector code writes past the last pixel.
  static int TopDownStride(int width) { return (width * 3 + 64 + 63) & ~63; }

 private:
  struct Staging;
  struct ScalerKey {
    int sourceWidth = 0, sourceHeight = 0, sourceFormat = -1, width = 0, height = 0;
    bool operator==(const ScalerKey&) const = default;
  };
  SwsContext* Scaler(const AVFrame& picture, int width, int height);
  Status Scale(const AVFrame& picture, int width, int height, uint8_t* top, int stride);
  void MatchColourDetails(const AVFrame& picture);

  SwsPtr sws_;
  ScalerKey key_;
  int colourSpace_ = -1;
  int colourRange_ = -1;
  std::unique_ptr<Staging> staging_;
};

}  // namespace zembrel::libav
