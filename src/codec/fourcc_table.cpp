/*
 * Maps FourCCs to libavcodec codec ids through one constant table, scanned from the top for each
 * lookup. Both sides of a comparison are folded to upper case byte by byte, so the case a file
 * uses makes no difference. CodecIdForFourCC does the lookup and the other public functions build
 * on it: one adds a second code to try, one compares two results, one turns the id into a name.
 * AV_CODEC_ID_NONE stands for an unknown code throughout.
 */
#include "codec/fourcc_table.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cctype>

#include "avi/fourcc.h"

namespace zembrel {

namespace {

struct FourCCEntry {
  // Four characters and the null that the string literal brings. A shorter code is padded with
  // spaces to four, as "Y8  " is.
  char code[5];
  AVCodecID id;
};

// clang-format off
constexpr FourCCEntry kTable[] = {
    {"DIV3", AV_CODEC_ID_MSMPEG4V3}, {"DIV4", AV_CODEC_ID_MSMPEG4V3},
    {"DIV5", AV_CODEC_ID_MSMPEG4V3}, {"DIV6", AV_CODEC_ID_MSMPEG4V3},
    {"MP43", AV_CODEC_ID_MSMPEG4V3}, {"MPG3", AV_CODEC_ID_MSMPEG4V3},
    {"AP41", AV_CODEC_ID_MSMPEG4V3}, {"COL1", AV_CODEC_ID_MSMPEG4V3},
    {"3IVD", AV_CODEC_ID_MSMPEG4V3}, {"NAVI", AV_CODEC_ID_MSMPEG4V3},
    {"MP42", AV_CODEC_ID_MSMPEG4V2}, {"DIV2", AV_CODEC_ID_MSMPEG4V2},
    {"MPG4", AV_CODEC_ID_MSMPEG4V1}, {"MP41", AV_CODEC_ID_MSMPEG4V1},
    {"DIV1", AV_CODEC_ID_MSMPEG4V1},
    {"DIVX", AV_CODEC_ID_MPEG4}, {"DX50", AV_CODEC_ID_MPEG4}, {"XVID", AV_CODEC_ID_MPEG4},
    {"FMP4", AV_CODEC_ID_MPEG4}, {"MP4V", AV_CODEC_ID_MPEG4}, {"3IV2", AV_CODEC_ID_MPEG4},
    {"M4S2", AV_CODEC_ID_MPEG4}, {"DX40", AV_CODEC_ID_MPEG4}, {"BLZ0", AV_CODEC_ID_MPEG4},
    {"RMP4", AV_CODEC_ID_MPEG4}, {"SEDG", AV_CODEC_ID_MPEG4}, {"WV1F", AV_CODEC_ID_MPEG4},
    {"UMP4", AV_CODEC_ID_MPEG4}, {"XVIX", AV_CODEC_ID_MPEG4}, {"MP4S", AV_CODEC_ID_MPEG4},
    {"M4CC", AV_CODEC_ID_MPEG4}, {"SMP4", AV_CODEC_ID_MPEG4}, {"DXGM", AV_CODEC_ID_MPEG4},
    {"HDX4", AV_CODEC_ID_MPEG4}, {"SIPP", AV_CODEC_ID_MPEG4}, {"FVFW", AV_CODEC_ID_MPEG4},
    {"DIGI", AV_CODEC_ID_MPEG4}, {"EPHV", AV_CODEC_ID_MPEG4}, {"GEOV", AV_CODEC_ID_MPEG4},
    {"MJPG", AV_CODEC_ID_MJPEG}, {"AVRN", AV_CODEC_ID_MJPEG}, {"LJPG", AV_CODEC_ID_MJPEG},
    {"JPGL", AV_CODEC_ID_MJPEG}, {"DMB1", AV_CODEC_ID_MJPEG}, {"AVDJ", AV_CODEC_ID_MJPEG},
    {"ACDV", AV_CODEC_ID_MJPEG}, {"QIVG", AV_CODEC_ID_MJPEG}, {"SLMJ", AV_CODEC_ID_MJPEG},
    {"CJPG", AV_CODEC_ID_MJPEG}, {"IJPG", AV_CODEC_ID_MJPEG}, {"MVJP", AV_CODEC_ID_MJPEG},
    {"H264", AV_CODEC_ID_H264}, {"X264", AV_CODEC_ID_H264}, {"AVC1", AV_CODEC_ID_H264},
    {"DAVC", AV_CODEC_ID_H264}, {"VSSH", AV_CODEC_ID_H264}, {"Q264", AV_CODEC_ID_H264},
    {"V264", AV_CODEC_ID_H264}, {"GAVC", AV_CODEC_ID_H264},
    {"HEVC", AV_CODEC_ID_HEVC}, {"H265", AV_CODEC_ID_HEVC},
    {"H263", AV_CODEC_ID_H263}, {"U263", AV_CODEC_ID_H263}, {"X263", AV_CODEC_ID_H263},
    {"M263", AV_CODEC_ID_H263}, {"VIV1", AV_CODEC_ID_H263},
    {"HFYU", AV_CODEC_ID_HUFFYUV}, {"FFVH", AV_CODEC_ID_FFVHUFF}, {"FFV1", AV_CODEC_ID_FFV1},
    {"WMV1", AV_CODEC_ID_WMV1}, {"WMV2", AV_CODEC_ID_WMV2}, {"WMV3", AV_CODEC_ID_WMV3},
    {"WVC1", AV_CODEC_ID_VC1},
    {"MPEG", AV_CODEC_ID_MPEG2VIDEO}, {"MPG1", AV_CODEC_ID_MPEG1VIDEO},
    {"PIM1", AV_CODEC_ID_MPEG1VIDEO}, {"MPG2", AV_CODEC_ID_MPEG2VIDEO},
    {"MMES", AV_CODEC_ID_MPEG2VIDEO}, {"EM2V", AV_CODEC_ID_MPEG2VIDEO},
    {"DVSD", AV_CODEC_ID_DVVIDEO}, {"DVHD", AV_CODEC_ID_DVVIDEO}, {"DVSL", AV_CODEC_ID_DVVIDEO},
    {"DV25", AV_CODEC_ID_DVVIDEO}, {"DV50", AV_CODEC_ID_DVVIDEO}, {"CDVC", AV_CODEC_ID_DVVIDEO},
    {"CVID", AV_CODEC_ID_CINEPAK}, {"CRAM", AV_CODEC_ID_MSVIDEO1}, {"MSVC", AV_CODEC_ID_MSVIDEO1},
    {"WHAM", AV_CODEC_ID_MSVIDEO1}, {"IV31", AV_CODEC_ID_INDEO3}, {"IV32", AV_CODEC_ID_INDEO3},
    {"IV41", AV_CODEC_ID_INDEO4}, {"IV50", AV_CODEC_ID_INDEO5},
    {"VP30", AV_CODEC_ID_VP3}, {"VP31", AV_CODEC_ID_VP3}, {"VP50", AV_CODEC_ID_VP5},
    {"VP60", AV_CODEC_ID_VP6}, {"VP61", AV_CODEC_ID_VP6}, {"VP62", AV_CODEC_ID_VP6},
    {"VP6F", AV_CODEC_ID_VP6F}, {"VP80", AV_CODEC_ID_VP8}, {"VP90", AV_CODEC_ID_VP9},
    {"FLV1", AV_CODEC_ID_FLV1}, {"SNOW", AV_CODEC_ID_SNOW}, {"THEO", AV_CODEC_ID_THEORA},
    {"LAGS", AV_CODEC_ID_LAGARITH}, {"MAGY", AV_CODEC_ID_MAGICYUV},
    {"ULRG", AV_CODEC_ID_UTVIDEO}, {"ULRA", AV_CODEC_ID_UTVIDEO}, {"ULY0", AV_CODEC_ID_UTVIDEO},
    {"ULY2", AV_CODEC_ID_UTVIDEO}, {"ULY4", AV_CODEC_ID_UTVIDEO}, {"ULH0", AV_CODEC_ID_UTVIDEO},
    {"ULH2", AV_CODEC_ID_UTVIDEO},
    {"MPNG", AV_CODEC_ID_PNG}, {"PNG1", AV_CODEC_ID_PNG}, {"ZMBV", AV_CODEC_ID_ZMBV},
    {"TSCC", AV_CODEC_ID_TSCC}, {"TSC2", AV_CODEC_ID_TSCC2}, {"CSCD", AV_CODEC_ID_CSCD},
    {"MSZH", AV_CODEC_ID_MSZH}, {"ZLIB", AV_CODEC_ID_ZLIB}, {"FPS1", AV_CODEC_ID_FRAPS},
    {"CFHD", AV_CODEC_ID_CFHD}, {"APCN", AV_CODEC_ID_PRORES}, {"DXTV", AV_CODEC_ID_DXTORY},
    // Packed YUV and planar YUV; the raw decoder picks the layout from the code.
    {"YUY2", AV_CODEC_ID_RAWVIDEO}, {"UYVY", AV_CODEC_ID_RAWVIDEO}, {"YVYU", AV_CODEC_ID_RAWVIDEO},
    {"HDYC", AV_CODEC_ID_RAWVIDEO}, {"I420", AV_CODEC_ID_RAWVIDEO}, {"IYUV", AV_CODEC_ID_RAWVIDEO},
    {"YV12", AV_CODEC_ID_RAWVIDEO}, {"NV12", AV_CODEC_ID_RAWVIDEO}, {"NV21", AV_CODEC_ID_RAWVIDEO},
    {"Y800", AV_CODEC_ID_RAWVIDEO}, {"Y8  ", AV_CODEC_ID_RAWVIDEO}, {"GREY", AV_CODEC_ID_RAWVIDEO},
    {"YV16", AV_CODEC_ID_RAWVIDEO}, {"Y41B", AV_CODEC_ID_RAWVIDEO},
};
// clang-format on

uint32_t Upper(uint32_t fourcc) {
  // Each byte is folded and put back at its own position, so the order in which the characters are
  // packed does not matter here. For example, the byte 0x64 ('d') becomes 0x44 ('D'), while digits
  // and spaces stay as they are.
  uint32_t out = 0;
  for (int i = 0; i < 4; ++i) {
    // std::toupper is only defined for EOF and values that fit an unsigned char, so a byte of 0x80
    // or more must not reach it as a negative number.
    auto c = static_cast<unsigned char>((fourcc >> (8 * i)) & 0xFF);
    out |= uint32_t(std::toupper(c)) << (8 * i);
  }
  return out;
}

}  // namespace

int CodecIdForFourCC(uint32_t fourcc) {
  uint32_t wanted = Upper(fourcc);
  for (const FourCCEntry& entry : kTable) {
    // The first match wins: if a code were entered twice, the upper row would decide. Folding the
    // entry too means a row written in lower case would still match.
    if (Upper(MakeFourCC(entry.code)) == wanted) return entry.id;
  }
  return AV_CODEC_ID_NONE;
}

int DecoderCodecId(uint32_t compression, uint32_t handler) {
  int id = CodecIdForFourCC(compression);
  // The handler counts only when the compression code is unknown: DIV3 with handler XVID stays
  // MSMPEG4V3, while an unlisted compression code with handler XVID gives MPEG4. A zero handler is
  // not looked up.
  if (id == AV_CODEC_ID_NONE && handler != 0) id = CodecIdForFourCC(handler);
  return id;
}

bool ReadBySameDecoder(uint32_t a, uint32_t b) {
  // Comes before the table lookup so that a code the table lacks still matches itself, and so that
  // YUY2 matches yuy2 although raw video is refused below.
  if (Upper(a) == Upper(b)) return true;
  int id = CodecIdForFourCC(a);
  // Two different unknown codes both give AV_CODEC_ID_NONE, which must not pass for a common
  // codec. Raw codes share an id but not a layout, so YUY2 against UYVY is false, while DIVX
  // against XVID, both MPEG4, is true.
  return id != AV_CODEC_ID_NONE && id != AV_CODEC_ID_RAWVIDEO && id == CodecIdForFourCC(b);
}

std::string CodecNameForFourCC(uint32_t fourcc) {
  int id = CodecIdForFourCC(fourcc);
  // avcodec_get_name answers "none" for AV_CODEC_ID_NONE, so the unknown case is taken out first
  // to give an empty string.
  return id == AV_CODEC_ID_NONE ? "" : avcodec_get_name(AVCodecID(id));
}

}  // namespace zembrel
