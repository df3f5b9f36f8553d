#pragma once

// Compressed video through libavcodec: frames come out as 24-bit BGR bitmaps,
// converted as the ffmpeg command line converts to bgr24.
//
// Decoding is single-threaded, so pictures leave in the order frames go in;
// frame n is the n-th picture, whatever the decoder's delay. That is exact for
// streams without B-frames, for packed B-frames (the VfW DivX and Xvid way) and
// for closed GOPs. B-frames stored in decoding order that refer across a key
// frame (open GOPs, as ffmpeg's own AVI muxing can write) are exact only when
// read in order: after a jump the decoder drops those leading B-frames.
// Damage the decoder conceals is not reported; damage it refuses is an error
// naming the frame, and data it skips silently shows the picture before it.

#include <memory>
#include <span>

#include "avi/status.h"
#include "avi/structs.h"
#include "codec/frame_decoder.h"

namespace zembrel {

Result<std::unique_ptr<FrameDecoder>> OpenLibavDecoder(const AviStreamInfo& info,
                                                       const BitmapInfoHeader& header,
                                                       std::span<const uint8_t> format,
                                                       const FrameSource& source);

}  // namespace zembrel
