#include "avi/keyframe_probe_h264.h"

namespace zembrel {

// A NAL unit starts after 00 00 01 (a 00 00 00 01 start code ends the same
// way); its first byte's low five bits are its type.
H264FrameUnits H264UnitsOf(std::span<const uint8_t> frame) {
  H264FrameUnits units;
  for (size_t i = 0; i + 3 < frame.size(); ++i) {
    if (frame[i] != 0 || frame[i + 1] != 0 || frame[i + 2] != 1) continue;
    switch (frame[i + 3] & 0x1f) {
      case 1:
        units.otherSlice = true;
        break;
      case 5:
        units.idrSlice = true;
        break;
      case 7:
        units.sequenceSet = true;
        break;
      case 8:
        units.pictureSet = true;
        break;
      default:
        break;
    }
    i += 3;
  }
  return units;
}

bool IsH264CleanStart(std::span<const uint8_t> frame) {
  H264FrameUnits units = H264UnitsOf(frame);
  return units.sequenceSet && units.pictureSet && units.idrSlice && !units.otherSlice;
}

}  // namespace zembrel
