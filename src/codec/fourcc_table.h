#pragma once

// Which libavcodec codec reads the streams a FourCC marks. Our own table of the
// codes AVI files carry (several names for one bitstream, e.g. DIV3 and MP43).

#include <cstdint>
#include <string>

namespace zembrel {

// The codec id (an AVCodecID value) for a FourCC, matched without regard to
// case; 0 (AV_CODEC_ID_NONE) when the code is not known.
int CodecIdForFourCC(uint32_t fourcc);

// The codec id the decoder takes for a video stream: its format's
// compression code's, else its stream header's handler's; 0 for none.
int DecoderCodecId(uint32_t compression, uint32_t handler);
// Whether one decoder reads the streams both codes mark, and reads them the
// same way: one code whatever its case, or codes of one known bitstream (DIV3
// and MP43). Raw pictures of other layouts (YUY2, I420) are not.
bool ReadBySameDecoder(uint32_t a, uint32_t b);

// libavcodec's name of the codec a FourCC marks ("msmpeg4v3"); "" when the
// code is not known.
std::string CodecNameForFourCC(uint32_t fourcc);

}  // namespace zembrel
