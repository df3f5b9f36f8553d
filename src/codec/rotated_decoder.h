#pragma once

// A decoder whose pictures are another's turned as a display matrix asks (a
// phone held upright): a quarter turn counterclockwise for 90 degrees, a
// half turn for 180, a quarter turn clockwise for 270, as ffmpeg turns them
// when it reads such a movie. Bitmap rows and Y'CbCr planes alike.

#include <memory>

#include "codec/frame_decoder.h"

namespace zembrel {

// `degrees` counterclockwise: 90, 180 or 270; the pictures themselves else.
std::unique_ptr<FrameDecoder> RotateDecoder(std::unique_ptr<FrameDecoder> pictures, int degrees);

}  // namespace zembrel
