#include "avi/keyframe_probe_mpeg4.h"

#include "avi/bitstream.h"

namespace zembrel {
namespace {

constexpr uint8_t kVopStartCode = 0xB6;
constexpr uint8_t kVolStartCodeFirst = 0x20;
constexpr uint8_t kVolStartCodeLast = 0x2F;
constexpr uint32_t kExtendedPar = 15;
constexpr uint32_t kGrayscaleShape = 3;
// The VBV parameters of a VOL: bit rate, buffer size and occupancy with their markers.
constexpr int kVbvParameterBits = 79;
// A modulo_time_base longer than this is damage, not seconds.
constexpr int kMaxModuloTimeBase = 64;

// Bits needed for the values 0 .. resolution - 1, at least one.
int BitsFor(uint32_t resolution) {
  int bits = 1;
  while (bits < 16 && (uint32_t(1) << bits) < resolution) ++bits;
  return bits;
}

Mpeg4Vol ParseVol(std::span<const uint8_t> payload) {
  BitReader r(payload);
  r.Skip(1 + 8);  // random_accessible_vol, video_object_type_indication
  uint32_t verid = 1;
  if (r.Bit()) {  // is_object_layer_identifier
    verid = r.Bits(4);
    r.Skip(3);
  }
  if (r.Bits(4) == kExtendedPar) r.Skip(16);
  Mpeg4Vol vol;
  if (r.Bit()) {  // vol_control_parameters
    r.Skip(2);    // chroma_format
    vol.lowDelay = r.Bit();
    if (r.Bit()) r.Skip(kVbvParameterBits);
  }
  if (r.Bits(2) == kGrayscaleShape && verid != 1) r.Skip(4);
  bool marker = r.Bit();
  uint32_t resolution = r.Bits(16);
  if (r.failed() || !marker || resolution == 0) return Mpeg4Vol{};
  vol.found = true;
  vol.timeIncrementBits = BitsFor(resolution);
  return vol;
}

Mpeg4Vop ParseVop(std::span<const uint8_t> payload, const Mpeg4Vol& vol) {
  BitReader r(payload);
  Mpeg4Vop vop;
  vop.type = Mpeg4VopType(r.Bits(2));
  if (!vol.found) return vop;
  int seconds = 0;
  while (r.Bit() && !r.failed() && ++seconds < kMaxModuloTimeBase) {
  }
  bool marker = r.Bit();
  r.Skip(vol.timeIncrementBits);
  marker = r.Bit() && marker;
  bool coded = r.Bit();
  // Bits that do not read as a VOP header say nothing: taken as coded.
  if (!r.failed() && marker && seconds < kMaxModuloTimeBase) vop.coded = coded;
  return vop;
}

}  // namespace

Mpeg4Vol FindMpeg4Vol(std::span<const uint8_t> bytes) {
  Mpeg4Vol vol;
  ForEachStartCode(bytes, [&](uint8_t code, std::span<const uint8_t> payload) {
    if (code == kVopStartCode) return false;  // headers come before the pictures
    if (code < kVolStartCodeFirst || code > kVolStartCodeLast) return true;
    vol = ParseVol(payload);
    return false;
  });
  return vol;
}

std::vector<Mpeg4Vop> Mpeg4Vops(std::span<const uint8_t> frame, const Mpeg4Vol& vol) {
  std::vector<Mpeg4Vop> vops;
  ForEachStartCode(frame, [&](uint8_t code, std::span<const uint8_t> payload) {
    if (code == kVopStartCode && !payload.empty()) vops.push_back(ParseVop(payload, vol));
    return true;
  });
  return vops;
}

}  // namespace zembrel
