#pragma once

// Compressed output through a libavcodec encoder, one sample per frame.

#include <memory>

#include "media/avi_structs.h"
#include "media/codec_encoder_table.h"
#include "media/codec_frame_encoder.h"
#include "media/codec_options.h"
#include "media/status.h"

namespace zembrel {

Result<std::unique_ptr<FrameEncoder>> OpenLibavEncoder(const EncoderEntry& entry,
                                                       const CompressionOptions& options,
                                                       const BitmapInfoHeader& input,
                                                       int framesPerSecond);

}  // namespace zembrel
