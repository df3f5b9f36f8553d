#pragma once

// Uncompressed output: every frame as 24-bit BGR bitmap rows (BI_RGB).

#include <memory>

#include "avi/status.h"
#include "avi/structs.h"
#include "codec/frame_encoder.h"

namespace zembrel {

Result<std::unique_ptr<FrameEncoder>> OpenUncompressedEncoder(const BitmapInfoHeader& input);

}  // namespace zembrel
