#include "avi/keyframe_probe.h"

#include <algorithm>
#include <array>

#include "avi/fourcc.h"

namespace zembrel {
namespace {

// A VOL header and user data may come before the first VOP; they are short.
constexpr size_t kMpeg4ProbeBytes = 4096;
constexpr size_t kMsMpeg4V1ProbeBytes = 5;

uint32_t UpperCase(uint32_t code) {
  uint32_t out = 0;
  for (int i = 0; i < 4; ++i) {
    uint8_t c = uint8_t(code >> (8 * i));
    if (c >= 'a' && c <= 'z') c = uint8_t(c - 'a' + 'A');
    out |= uint32_t(c) << (8 * i);
  }
  return out;
}

template <size_t N>
bool OneOf(uint32_t code, const std::array<uint32_t, N>& codes) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// Codecs whose every frame decodes on its own. FFV1 is not one of them: its
// frames between key frames carry on the coder state of the frame before.
constexpr std::array kIntraCodecs = {
    // uncompressed and raw YUV
    MakeFourCC("DIB "),
    MakeFourCC("RAW "),
    MakeFourCC("RGB "),
    MakeFourCC("UYVY"),
    MakeFourCC("YUY2"),
    MakeFourCC("YUYV"),
    MakeFourCC("YVYU"),
    MakeFourCC("HDYC"),
    MakeFourCC("YV12"),
    MakeFourCC("I420"),
    MakeFourCC("IYUV"),
    MakeFourCC("NV12"),
    MakeFourCC("NV21"),
    MakeFourCC("Y800"),
    MakeFourCC("Y8  "),
    MakeFourCC("GREY"),
    MakeFourCC("YV16"),
    MakeFourCC("Y41B"),
    MakeFourCC("V210"),
    // Motion JPEG and its variants
    MakeFourCC("MJPG"),
    MakeFourCC("JPEG"),
    MakeFourCC("AVRN"),
    MakeFourCC("DMB1"),
    MakeFourCC("LJPG"),
    MakeFourCC("JPGL"),
    MakeFourCC("AVDJ"),
    MakeFourCC("ACDV"),
    MakeFourCC("QIVG"),
    MakeFourCC("SLMJ"),
    MakeFourCC("CJPG"),
    MakeFourCC("IJPG"),
    MakeFourCC("MVJP"),
    // lossless and intermediate codecs, DV
    MakeFourCC("HFYU"),
    MakeFourCC("FFVH"),
    MakeFourCC("MAGY"),
    MakeFourCC("ULRG"),
    MakeFourCC("ULRA"),
    MakeFourCC("ULY0"),
    MakeFourCC("ULY2"),
    MakeFourCC("ULY4"),
    MakeFourCC("ULH0"),
    MakeFourCC("ULH2"),
    MakeFourCC("MPNG"),
    MakeFourCC("PNG1"),
    MakeFourCC("MSZH"),
    MakeFourCC("ZLIB"),
    MakeFourCC("APCN"),
    MakeFourCC("APCH"),
    MakeFourCC("APCS"),
    MakeFourCC("APCO"),
    MakeFourCC("AP4H"),
    MakeFourCC("DVSD"),
    MakeFourCC("DVHD"),
    MakeFourCC("DVSL"),
    MakeFourCC("DV25"),
    MakeFourCC("DV50"),
    MakeFourCC("CDVC"),
};

constexpr std::array kMpeg4Codecs = {
    MakeFourCC("DIVX"), MakeFourCC("DX50"), MakeFourCC("XVID"), MakeFourCC("FMP4"),
    MakeFourCC("MP4V"), MakeFourCC("M4S2"), MakeFourCC("3IV2"), MakeFourCC("BLZ0"),
    MakeFourCC("RMP4"), MakeFourCC("SEDG"), MakeFourCC("UMP4"), MakeFourCC("WV1F"),
    MakeFourCC("XVIX"), MakeFourCC("DXGM"), MakeFourCC("DM4V"), MakeFourCC("DX40"),
};

constexpr std::array kMsMpeg4Codecs = {
    MakeFourCC("DIV3"), MakeFourCC("DIV4"), MakeFourCC("DIV5"), MakeFourCC("DIV6"),
    MakeFourCC("MP43"), MakeFourCC("MPG3"), MakeFourCC("DVX3"), MakeFourCC("AP41"),
    MakeFourCC("COL0"), MakeFourCC("COL1"), MakeFourCC("MP42"), MakeFourCC("DIV2"),
};

constexpr std::array kMsMpeg4V1Codecs = {MakeFourCC("MPG4"), MakeFourCC("MP41"),
                                         MakeFourCC("DIV1")};

constexpr std::array kH264Codecs = {
    MakeFourCC("H264"), MakeFourCC("X264"), MakeFourCC("AVC1"), MakeFourCC("DAVC"),
    MakeFourCC("VSSH"), MakeFourCC("Q264"), MakeFourCC("V264"), MakeFourCC("GAVC"),
};

constexpr uint32_t kFfv1 = MakeFourCC("FFV1");
constexpr size_t kFfv1ProbeBytes = 2;

constexpr uint8_t kVopStartCode = 0xB6;
constexpr uint8_t kIntraCodingType = 0;

}  // namespace

KeyFrameRule KeyFrameRuleFor(uint32_t compression) {
  constexpr uint32_t kBiRle8 = 1, kBiRle4 = 2;
  if (compression == 0 || compression == 3) return KeyFrameRule::kAllKey;
  if (compression == kBiRle8 || compression == kBiRle4) return KeyFrameRule::kUnknown;
  uint32_t code = UpperCase(compression);
  if (OneOf(code, kIntraCodecs)) return KeyFrameRule::kAllKey;
  if (OneOf(code, kMpeg4Codecs)) return KeyFrameRule::kMpeg4Vop;
  if (OneOf(code, kMsMpeg4Codecs)) return KeyFrameRule::kMsMpeg4;
  if (OneOf(code, kMsMpeg4V1Codecs)) return KeyFrameRule::kMsMpeg4V1;
  if (code == kFfv1) return KeyFrameRule::kFfv1;
  return KeyFrameRule::kUnknown;
}

bool IsH264Compression(uint32_t compression) { return OneOf(UpperCase(compression), kH264Codecs); }

std::string DescribeCompression(uint32_t compression) {
  if (compression == 0 || compression == 3) return "uncompressed";
  std::string text = "'";
  text += FourCCToText(compression);
  return text += "'";
}

size_t KeyFrameProbeBytes(KeyFrameRule rule) {
  switch (rule) {
    case KeyFrameRule::kMpeg4Vop:
      return kMpeg4ProbeBytes;
    case KeyFrameRule::kMsMpeg4:
      return 1;
    case KeyFrameRule::kMsMpeg4V1:
      return kMsMpeg4V1ProbeBytes;
    case KeyFrameRule::kFfv1:
      return kFfv1ProbeBytes;
    case KeyFrameRule::kAllKey:
    case KeyFrameRule::kUnknown:
      break;
  }
  return 0;
}

bool IsKeyFrame(KeyFrameRule rule, std::span<const uint8_t> frame) {
  switch (rule) {
    case KeyFrameRule::kMpeg4Vop:
      return IsMpeg4VopKeyFrame(frame);
    case KeyFrameRule::kMsMpeg4:
      return IsMsMpeg4KeyFrame(frame);
    case KeyFrameRule::kMsMpeg4V1:
      return IsMsMpeg4V1KeyFrame(frame);
    case KeyFrameRule::kFfv1:
      return IsFfv1KeyFrame(frame);
    case KeyFrameRule::kAllKey:
    case KeyFrameRule::kUnknown:
      break;
  }
  return true;
}

// The first VOP decides: in a packed frame (a P frame and the B frame it
// carries) the one stored first is the frame this chunk stands for.
bool IsMpeg4VopKeyFrame(std::span<const uint8_t> frame) {
  for (size_t i = 0; i + 4 < frame.size(); ++i) {
    if (frame[i] != 0 || frame[i + 1] != 0 || frame[i + 2] != 1) continue;
    if (frame[i + 3] != kVopStartCode) continue;
    return (frame[i + 4] >> 6) == kIntraCodingType;
  }
  return false;
}

// The picture header opens with the 2-bit picture type, 0 for an intra picture.
bool IsMsMpeg4KeyFrame(std::span<const uint8_t> frame) {
  return !frame.empty() && (frame[0] >> 6) == kIntraCodingType;
}

// Version 1 opens with the start code 00 00 01 00 and a 5-bit frame number;
// the 2-bit picture type follows.
bool IsMsMpeg4V1KeyFrame(std::span<const uint8_t> frame) {
  if (frame.size() < kMsMpeg4V1ProbeBytes) return false;
  if (frame[0] != 0 || frame[1] != 0 || frame[2] != 1 || frame[3] != 0) return false;
  return ((frame[4] >> 1) & 3) == kIntraCodingType;
}

// The frame opens with the range coder's first 16 bits, big-endian; its first
// symbol, coded with state 128 in the initial range 0xFF00, is the key frame
// bit, 1 when those bits reach the half of the range it leaves to a 0.
bool IsFfv1KeyFrame(std::span<const uint8_t> frame) {
  if (frame.size() < kFfv1ProbeBytes) return false;
  constexpr unsigned kRange = 0xFF00;
  constexpr unsigned kZeroPart = kRange - ((kRange * 128) >> 8);
  return ((unsigned(frame[0]) << 8) | frame[1]) >= kZeroPart;
}

}  // namespace zembrel
