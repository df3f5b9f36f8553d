#pragma once

<<<<<<< HEAD
// H.264 Annex B frames (as x264 stores them in AVI, with start codes): whether
// a stored frame can start a stream by itself, which takes an IDR picture and
// the sequence and picture parameter sets it refers to, in the frame itself.
=======
// H.264 access units, as far as finding where decoding may start needs them:
// whether a stored frame is an IDR picture, whether a recovery point SEI says
// that decoding from it gives exact pictures at once, and the type of its
// first slice. Frames are read as stored in AVI, NAL units behind start codes
// (Annex B).
>>>>>>> issue-24

#include <cstdint>
#include <span>

namespace zembrel {

<<<<<<< HEAD
struct H264FrameUnits {
  bool sequenceSet = false;  // NAL unit type 7
  bool pictureSet = false;   // 8
  bool idrSlice = false;     // 5
  bool otherSlice = false;   // 1: a slice that may refer to earlier pictures
};

// The NAL unit types of a frame that matter for starting there.
H264FrameUnits H264UnitsOf(std::span<const uint8_t> frame);

// An IDR picture with both parameter sets in band and no other slice.
bool IsH264CleanStart(std::span<const uint8_t> frame);
=======
enum class H264SliceType : uint8_t { kNone, kP, kB, kI };

struct H264AccessUnit {
  bool idr = false;
  // A recovery point SEI with a recovery frame count of 0: decoding from
  // this picture on is exact, the pictures stored after it that show before
  // it aside.
  bool recoversAtOnce = false;
  H264SliceType firstSlice = H264SliceType::kNone;
};

// What the leading bytes of a stored frame say of it; a slice whose header
// lies past them leaves `firstSlice` kNone.
H264AccessUnit ReadH264AccessUnit(std::span<const uint8_t> frame);
>>>>>>> issue-24

}  // namespace zembrel
