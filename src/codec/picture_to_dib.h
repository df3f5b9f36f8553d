#pragma once

// Turns a decoded picture into 24-bit BGR bitmap rows, bottom-up, with the
// software scaler set up as the ffmpeg command line sets it (bicubic, the
// picture's own YCbCr matrix and range), so the pixels match ffmpeg's own
// conversion to bgr24 byte for byte.

#include <cstdint>
#include <memory>
#include <vector>

#include "avi/status.h"
#include "codec/frame_decoder.h"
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
  // The same pixels a band of rows at a time, so that the caller can read each
  // band while it is still in the cache: BeginBands, then NextBand until it
  // gives no rows. The picture and the block must stay while it runs.
  struct Bands {
    const AVFrame* picture = nullptr;
    int width = 0;
    int height = 0;
    uint8_t* top = nullptr;
    uint32_t rowBytes = 0;
    int fed = 0;          // picture rows given to the scaler
    int written = 0;      // rows written, from the top
    bool whole = false;   // a picture the scaler takes in one go
    int chromaShift = 0;  // chroma rows are picture rows >> this
  };
  Status BeginBands(const AVFrame& picture, int width, int height, uint8_t* top, uint32_t rowBytes,
                    Bands& bands);
  // Rows [first, first + count) from the top, just written; none at the end.
  Status NextBand(Bands& bands, int& first, int& count);
  // Whether the scaler takes the picture; what ConvertTopDown would say if not.
  Status CanConvert(const AVFrame& picture, int width, int height);

  // Rows with the slack the scaler's vector code writes past the last pixel.
  static int TopDownStride(int width) { return (width * 3 + 64 + 63) & ~63; }
  // A 64-byte aligned block in `buffer` (grown when needed) for `height` rows
  // of TopDownStride(width).
  static uint8_t* TopDownBlock(int width, int height, std::vector<uint8_t>& buffer);
  // Where the rows of such a block lie, bottom row first.
  static void DescribeTopDown(uint8_t* top, int width, int height, uint32_t rowBytes,
                              PixelRows& rows);

 private:
  struct Staging;
  struct ScalerKey {
    int sourceWidth = 0, sourceHeight = 0, sourceFormat = -1, width = 0, height = 0;
    bool operator==(const ScalerKey&) const = default;
  };
  SwsContext* Scaler(const AVFrame& picture, int width, int height);
  Status Scale(const AVFrame& picture, int width, int height, uint8_t* top, int stride);
  Status NoConversion(const AVFrame& picture, int width, int height) const;
  void MatchColourDetails(const AVFrame& picture);

  SwsPtr sws_;
  ScalerKey key_;
  int colourSpace_ = -1;
  int colourRange_ = -1;
  std::unique_ptr<Staging> staging_;
};

}  // namespace zembrel::libav
