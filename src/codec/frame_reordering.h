#pragma once

// Whether a video format may store frames in another order than they are shown
// (B-frames). Where it may, a picture decoded from the key frame at or before
// it need not be the picture that decoding from the first frame gives (B-frames
// after a key frame that refer to the frames before it), so such a stream is
// only read in order where the pictures must be exact.

#include <cstdint>
#include <span>

#include "avi/structs.h"

namespace zembrel {

// Uncompressed formats never reorder; a format no decoder knows counts as one
// that may (nothing is known of it).
bool MayReorderFrames(const AviStreamInfo& info, std::span<const uint8_t> format);

}  // namespace zembrel
