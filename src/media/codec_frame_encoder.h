#pragma once

// Encodes packed-bitmap pixels with a libavcodec encoder, one sample per frame:
// no B-frames and no delay, so sample i is frame i. A frame marked key is
// encoded as an intra frame; others are not forced.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "media/avi_structs.h"
#include "media/codec_options.h"
#include "media/status.h"

namespace zembrel {

struct EncodedSample {
  std::vector<uint8_t> data;
  bool key = false;
};

class FrameEncoder {
 public:
  // `input` describes the pixels handed to Encode (bit depth, size, bottom-up
  // rows padded to 4 bytes). Fails with a message naming the codec when it
  // refuses the options or the frame format.
  static Result<std::unique_ptr<FrameEncoder>> Open(const CompressionOptions& options,
                                                    const BitmapInfoHeader& input,
                                                    int framesPerSecond);
  virtual ~FrameEncoder() = default;

  virtual uint32_t FourCC() const = 0;
  // The stream's format: a BITMAPINFOHEADER for the encoded frames, followed by
  // any extradata the decoder needs.
  virtual std::vector<uint8_t> OutputFormat() const = 0;
  virtual Status Encode(std::span<const uint8_t> pixels, bool key, EncodedSample& out) = 0;
};

}  // namespace zembrel
