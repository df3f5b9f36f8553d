#pragma once

// A decoder whose frame n is picture `shown[n]` of another: a variable-rate
// original's pictures taken at a constant rate, repeated or dropped as
// ffmpeg's fps filter takes them.

#include <cstdint>
#include <memory>
#include <vector>

#include "codec/frame_decoder.h"

namespace zembrel {

std::unique_ptr<FrameDecoder> RetimeDecoder(std::unique_ptr<FrameDecoder> pictures,
                                            const std::vector<int64_t>& shown);

}  // namespace zembrel
