#pragma once

// Which libavcodec codec reads the streams a FourCC marks. Our own table of the
// codes AVI files carry (several names for one bitstream, e.g. DIV3 and MP43).

#include <cstdint>

namespace zembrel {

// The codec id (an AVCodecID value) for a FourCC, matched without regard to
// case; 0 (AV_CODEC_ID_NONE) when the code is not known.
int CodecIdForFourCC(uint32_t fourcc);

}  // namespace zembrel
