#pragma once

// H.264 access units, as far as finding where decoding may start needs them:
// whether a stored frame is an IDR picture, whether a recovery point SEI says
// that decoding from it gives exact pictures at once, and the type of its
// first slice. Frames are read as stored in AVI: NAL units behind start codes
// (Annex B), or each behind its length, as MP4 stores them and a stream
// copied from MP4 keeps them (the codec data is then an avcC record).

#include <cstdint>
#include <span>

namespace zembrel {

enum class H264SliceType : uint8_t { kNone, kP, kB, kI };

struct H264AccessUnit {
  bool idr = false;
  // A recovery point SEI with a recovery frame count of 0: decoding from
  // this picture on is exact, the pictures stored after it that show before
  // it aside.
  bool recoversAtOnce = false;
  H264SliceType firstSlice = H264SliceType::kNone;
};

// How the frames of a stream with this codec data (the bytes after the bitmap
// header) delimit their NAL units: 0 for start codes, else the bytes of each
// unit's length.
int H264NalLengthBytes(std::span<const uint8_t> codecData);

// What the leading bytes of a stored frame say of it; a slice whose header
// lies past them leaves `firstSlice` kNone.
H264AccessUnit ReadH264AccessUnit(std::span<const uint8_t> frame, int nalLengthBytes = 0);

// The NAL unit types of a stored frame that matter for starting a stream
// there.
struct H264FrameUnits {
  bool sequenceSet = false;  // NAL unit type 7
  bool pictureSet = false;   // 8
  bool idrSlice = false;     // 5
  bool otherSlice = false;   // 1: a slice that may refer to earlier pictures
};

H264FrameUnits H264UnitsOf(std::span<const uint8_t> frame);

// Whether a stored frame starts a stream by itself: an IDR picture with both
// parameter sets in band and no other slice.
bool IsH264CleanStart(std::span<const uint8_t> frame);

}  // namespace zembrel
