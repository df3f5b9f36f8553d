#pragma once

// H.264 Annex B frames (as x264 stores them in AVI, with start codes): whether
// a stored frame can start a stream by itself, which takes an IDR picture and
// the sequence and picture parameter sets it refers to, in the frame itself.

#include <cstdint>
#include <span>

namespace zembrel {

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

}  // namespace zembrel
