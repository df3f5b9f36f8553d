#pragma once

// Uncompressed output: every frame as 24-bit BGR bitmap rows (BI_RGB).

#include <memory>

#include "media/avi_structs.h"
#include "media/codec_frame_encoder.h"
#include "media/status.h"

namespace zembrel {

Result<std::unique_ptr<FrameEncoder>> OpenUncompressedEncoder(const BitmapInfoHeader& input);

}  // namespace zembrel
