#pragma once

// Compressed video through libavcodec: frames come out as 24-bit BGR bitmaps,
// converted as the ffmpeg command line converts to bgr24.
//
// Decoding is single-threaded, so pictures leave in display order; frame n is
// the n-th picture, whatever the decoder's delay. A jump starts where the
// source says (FrameSource::DecodeStartFor): for MPEG-4 and H.264 whose
// B-frames after a key frame show before it (open GOPs, packed or not), an
// earlier key frame, with the frames that start cannot show counted out, so a
// jump gives the picture reading in order gives. Other codecs start at the key
// frame.
// Damage the decoder conceals or marks corrupt, and damage it refuses, are an
// error naming the frame, also for every frame decoded from that start after
// it: a damaged key frame fails alike whatever was decoded before it. Data the
// decoder skips silently shows the picture before it.

#include <memory>
#include <span>
#include <string>

#include "avi/status.h"
#include "avi/structs.h"
#include "codec/frame_decoder.h"

struct AVCodecParameters;

namespace zembrel {

Result<std::unique_ptr<FrameDecoder>> OpenLibavDecoder(const AviStreamInfo& info,
                                                       const BitmapInfoHeader& header,
                                                       std::span<const uint8_t> format,
                                                       const FrameSource& source);

// The same decoder for a stream a demuxer describes (DemuxedMovie); `what`
// names the stream in its messages.
Result<std::unique_ptr<FrameDecoder>> OpenDemuxedDecoder(const AVCodecParameters& parameters,
                                                         const std::string& what,
                                                         const FrameSource& source);

}  // namespace zembrel
