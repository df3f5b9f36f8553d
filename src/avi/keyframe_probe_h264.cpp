#include "avi/keyframe_probe_h264.h"

#include <algorithm>
#include <vector>

#include "avi/bitstream.h"

namespace zembrel {
namespace {

constexpr uint8_t kNalSlice = 1;
constexpr uint8_t kNalIdrSlice = 5;
constexpr uint8_t kNalSei = 6;
constexpr uint8_t kNalSequenceSet = 7;
constexpr uint8_t kNalPictureSet = 8;
constexpr uint32_t kSeiRecoveryPoint = 6;
// A slice header's first fields lie in its first bytes; an SEI NAL unit is
// read only this far.
constexpr size_t kSliceHeadBytes = 32;
constexpr size_t kMaxSeiBytes = 4096;
constexpr uint32_t kMaxSliceType = 9;
constexpr uint8_t kAvcRecordVersion = 1;
constexpr size_t kAvcRecordHeadBytes = 7;

// The NAL unit's payload without its emulation prevention bytes (the 03 of
// 00 00 03), up to the next start code and at most `limit` bytes of it.
std::vector<uint8_t> Unescaped(std::span<const uint8_t> payload, size_t limit) {
  std::vector<uint8_t> out;
  out.reserve(std::min(payload.size(), limit));
  int zeros = 0;
  for (size_t i = 0; i < payload.size() && out.size() < limit; ++i) {
    uint8_t b = payload[i];
    if (zeros >= 2 && b == 1) {
      out.resize(out.size() - 2);  // the next start code
      break;
    }
    if (zeros >= 2 && b == 3) {
      zeros = 0;
      continue;
    }
    zeros = b == 0 ? zeros + 1 : 0;
    out.push_back(b);
  }
  return out;
}

// An SEI field's value: bytes of 255 add up until one below it ends the field.
bool SeiValue(std::span<const uint8_t> bytes, size_t& at, uint32_t& value) {
  value = 0;
  while (at < bytes.size() && bytes[at] == 0xFF && value < (1u << 20)) value += bytes[at++];
  if (at >= bytes.size()) return false;
  value += bytes[at++];
  return true;
}

// Whether the SEI messages hold a recovery point whose pictures are exact
// from the first: a recovery frame count of 0.
bool RecoversAtOnce(std::span<const uint8_t> sei) {
  size_t at = 0;
  // What is left after the last message is the RBSP's stop bit.
  while (at + 1 < sei.size()) {
    uint32_t type = 0, size = 0;
    if (!SeiValue(sei, at, type) || !SeiValue(sei, at, size)) return false;
    if (size > sei.size() - at) return false;
    if (type == kSeiRecoveryPoint) {
      BitReader r(sei.subspan(at, size));
      uint32_t frames = r.Ue();
      return !r.failed() && frames == 0;
    }
    at += size;
  }
  return false;
}

H264SliceType SliceType(std::span<const uint8_t> header) {
  BitReader r(header);
  r.Ue();  // first_mb_in_slice
  uint32_t type = r.Ue();
  if (r.failed() || type > kMaxSliceType) return H264SliceType::kNone;
  switch (type % 5) {
    case 0:  // P
    case 3:  // SP
      return H264SliceType::kP;
    case 1:
      return H264SliceType::kB;
    default:  // I, SI
      return H264SliceType::kI;
  }
}

// Calls `visit(header, payload)` for each NAL unit, each behind its
// big-endian length, until `visit` returns false or a length overruns.
template <class Visit>
void ForEachLengthPrefixedUnit(std::span<const uint8_t> bytes, int lengthBytes, Visit&& visit) {
  size_t at = 0;
  while (at + size_t(lengthBytes) < bytes.size()) {
    size_t length = 0;
    for (int i = 0; i < lengthBytes; ++i) length = length << 8 | bytes[at + size_t(i)];
    at += size_t(lengthBytes);
    if (length == 0) continue;
    // A unit cut off by the end of what was read is read as far as it goes.
    std::span<const uint8_t> unit = bytes.subspan(at, std::min(length, bytes.size() - at));
    if (!visit(unit[0], unit.subspan(1))) return;
    if (length > bytes.size() - at) return;
    at += length;
  }
}

}  // namespace

int H264NalLengthBytes(std::span<const uint8_t> codecData) {
  if (codecData.size() < kAvcRecordHeadBytes || codecData[0] != kAvcRecordVersion) return 0;
  return (codecData[4] & 3) + 1;
}

// The SEI comes before the slices of its access unit: the first slice ends
// the reading.
H264AccessUnit ReadH264AccessUnit(std::span<const uint8_t> frame, int nalLengthBytes) {
  H264AccessUnit unit;
  auto visit = [&](uint8_t header, std::span<const uint8_t> payload) {
    uint8_t type = header & 0x1F;
    if (type == kNalSei) {
      unit.recoversAtOnce = RecoversAtOnce(Unescaped(payload, kMaxSeiBytes)) || unit.recoversAtOnce;
      return true;
    }
    if (type != kNalSlice && type != kNalIdrSlice) return true;
    unit.idr = type == kNalIdrSlice;
    unit.firstSlice = SliceType(Unescaped(payload, kSliceHeadBytes));
    return false;
  };
  if (nalLengthBytes > 0)
    ForEachLengthPrefixedUnit(frame, nalLengthBytes, visit);
  else
    ForEachStartCode(frame, visit);
  return unit;
}

// The types of the NAL units behind the frame's start codes.
H264FrameUnits H264UnitsOf(std::span<const uint8_t> frame) {
  H264FrameUnits units;
  ForEachStartCode(frame, [&units](uint8_t header, std::span<const uint8_t>) {
    switch (header & 0x1f) {
      case kNalSlice:
        units.otherSlice = true;
        break;
      case kNalIdrSlice:
        units.idrSlice = true;
        break;
      case kNalSequenceSet:
        units.sequenceSet = true;
        break;
      case kNalPictureSet:
        units.pictureSet = true;
        break;
      default:
        break;
    }
    return true;
  });
  return units;
}

bool IsH264CleanStart(std::span<const uint8_t> frame) {
  H264FrameUnits units = H264UnitsOf(frame);
  return units.sequenceSet && units.pictureSet && units.idrSlice && !units.otherSlice;
}

}  // namespace zembrel
