#pragma once

// Compressed output through a libavcodec encoder, one sample per frame.

#include <memory>

#include "avi/status.h"
#include "avi/structs.h"
#include "codec/encoder_table.h"
#include "codec/frame_encoder.h"
#include "codec/options.h"

namespace zembrel {

Result<std::unique_ptr<FrameEncoder>> OpenLibavEncoder(const EncoderEntry& entry,
                                                       const CompressionOptions& options,
                                                       const BitmapInfoHeader& input,
                                                       int framesPerSecond, int threads);

}  // namespace zembrel
