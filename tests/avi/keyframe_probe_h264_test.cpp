// H.264 frames that can start a stream by themselves: an IDR picture with both
// parameter sets in the frame, and no slice that may look behind it.

#include "avi/keyframe_probe_h264.h"

#include <gtest/gtest.h>

#include <vector>

namespace zembrel {
namespace {

// A frame of NAL units of these types, each after a start code (four bytes
// for the first, three after) with a byte of payload.
std::vector<uint8_t> Frame(const std::vector<int>& types) {
  std::vector<uint8_t> frame;
  for (size_t i = 0; i < types.size(); ++i) {
    if (i == 0) frame.push_back(0);
    frame.insert(frame.end(), {0, 0, 1, uint8_t(0x60 | types[i]), 0x88});
  }
  return frame;
}

TEST(H264CleanStart, IdrWithBothParameterSetsAndNoOtherSlice) {
  struct Case {
    std::vector<int> types;
    bool clean;
  };
  const std::vector<Case> cases = {
      {{9, 7, 8, 6, 5}, true},  // delimiter, SPS, PPS, SEI, IDR: what x264 repeats
      {{7, 8, 5, 5}, true},     // two slices of one IDR picture
      {{5}, false},             // no parameter sets in band
      {{7, 5}, false},          // no PPS
      {{7, 8, 1}, false},       // a non-IDR slice, even with headers
      {{7, 8, 5, 1}, false},    // and one beside an IDR slice
      {{}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsH264CleanStart(Frame(c.types)), c.clean);
  // A start code split by the end of the frame is no unit.
  EXPECT_FALSE(IsH264CleanStart(std::vector<uint8_t>{0, 0, 1}));
}

}  // namespace
}  // namespace zembrel
