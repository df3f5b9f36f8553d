#pragma once

// Uncompressed frames (BI_RGB at 1, 4, 8, 16, 24, 32 bits; BI_BITFIELDS at 16
// and 32) delivered in their own format: the header and colour table or masks
// of the stream, rows bottom-up as stored (top-down sources are flipped).

#include <memory>
#include <span>

#include "avi/status.h"
#include "avi/structs.h"
#include "codec/frame_decoder.h"

namespace zembrel {

Result<std::unique_ptr<FrameDecoder>> OpenUncompressedDecoder(const BitmapInfoHeader& header,
                                                              std::span<const uint8_t> format,
                                                              const FrameSource& source);

}  // namespace zembrel
