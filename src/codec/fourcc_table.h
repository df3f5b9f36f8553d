#pragma once

// Which libavcodec codec reads the streams a FourCC marks. Our own table of the
// codes AVI files carry (several names for one bitstream, e.g. DIV3 and MP43).

#include <cstdint>

namespace zembrel {

// The codec id (an AVCodecID value) for a FourCC, matched without regard to
// case; 0 (AV_CODEC_ID_NONE) when the code is not known.
int CodecIdForFourCC(uint32_t fourcc);

// The codec id the decoder takes for a video stream: its format's
// compression code's, else its stream header's handler's; 0 for none.
int DecoderCodecId(uint32_t compression, uint32_t handler);

}  // namespace zembrel
