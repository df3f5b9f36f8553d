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

 private:
  struct Staging;
  struct ScalerKey {
    int sourceWidth = 0, sourceHeight = 0, sourceFormat = -1, width = 0, height = 0;
    bool operator==(const ScalerKey&) const = default;
  };
  SwsContext* Scaler(const AVFrame& picture, int width, int height);
  void MatchColourDetails(const AVFrame& picture);

  SwsPtr sws_;
  ScalerKey key_;
  int colourSpace_ = -1;
  int colourRange_ = -1;
  std::unique_ptr<Staging> staging_;
};

}  // namespace zembrel::libav
