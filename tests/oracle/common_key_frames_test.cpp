// Intervals start on frames that are key frames of both movies, so that a row
// of either movie starts where that movie can be decoded from.

#include "oracle/common_key_frames.h"

#include <gtest/gtest.h>

#include "media/cavi_file.h"
#include "support/oracle_support.h"
#include "support/test_support.h"

namespace zembrel {
namespace {

std::string WriteMovie(const test::TempDir& dir, const std::string& name, int frames,
                       const std::vector<int>& keyFrames) {
  // All pictures are the same 8x4 image of 96 bytes (8 * 4 * 3), since only the frame count and
  // the key flags matter to the intervals.
  std::vector<std::vector<uint8_t>> pictures(size_t(frames), std::vector<uint8_t>(8 * 4 * 3, 7));
  std::vector<bool> keys(size_t(frames), false);
  for (int k : keyFrames) keys[size_t(k)] = true;
  std::string path = dir.File(name);
  test::WriteUncompressedAvi(path, 8, 4, 24, pictures, keys);
  return path;
}

// Writes the bounds as one string, so that a mismatch prints readably: {0, 12} and {12, 24} become
// "0-12 12-24", and an empty list becomes "". Each end is exclusive and equals the next start.
std::string Text(const std::vector<std::pair<int, int>>& bounds) {
  std::string text;
  for (auto [start, end] : bounds) {
    if (!text.empty()) text += ' ';
    text += std::to_string(start);
    text += '-';
    text += std::to_string(end);
  }
  return text;
}

struct KeyCase {
  const char* what;
  int lowFrames;
  std::vector<int> lowKeys;
  int fastFrames;
  std::vector<int> fastKeys;
  // The expected result in the form Text gives it.
  const char* intervals;
};

TEST(CommonKeyFrameIntervals, StartWhereBothMoviesHaveKeyFrames) {
  // For example, LOW's keys 0, 10, 20, 30 and FAST's 0, 5, 20, 25, 35 share only 0 and 20, so 40
  // frames divide into 0-20 and 20-40. The last interval runs to LOW's frame count, even where
  // FAST ends sooner.
  const KeyCase cases[] = {
      {"the same keys: LOW's division", 30, {0, 12, 24}, 30, {0, 12, 24}, "0-12 12-24 24-30"},
      {"FAST has extra keys: LOW's division",
       30,
       {0, 12, 24},
       30,
       {0, 6, 12, 18, 24},
       "0-12 12-24 24-30"},
      {"FAST lacks one", 30, {0, 12, 24}, 30, {0, 24}, "0-24 24-30"},
      {"FAST has extra and lacks others",
       40,
       {0, 10, 20, 30},
       40,
       {0, 5, 20, 25, 35},
       "0-20 20-40"},
      {"no key in common after 0", 20, {0, 10}, 20, {0, 5, 15}, "0-20"},
      {"frame 0 a key of neither", 20, {5, 10}, 20, {10}, "0-10 10-20"},
      {"FAST shorter than LOW", 30, {0, 10, 20}, 15, {0, 10, 20}, "0-10 10-30"},
  };
  for (const KeyCase& c : cases) {
    test::TempDir dir;
    CAVIFile low, fast;
    ASSERT_TRUE(low.Open(WriteMovie(dir, "low.avi", c.lowFrames, c.lowKeys)));
    ASSERT_TRUE(fast.Open(WriteMovie(dir, "fast.avi", c.fastFrames, c.fastKeys)));
    CAVIStream* lowVideo = low.GetStream(low.GetFirstVideo());
    CAVIStream* fastVideo = fast.GetStream(fast.GetFirstVideo());
    EXPECT_EQ(Text(CommonKeyFrameIntervals(*lowVideo, fastVideo, c.lowFrames)), c.intervals)
        << c.what;
    // Every interval after the first starts on a key frame of both.
    for (auto [start, end] : CommonKeyFrameIntervals(*lowVideo, fastVideo, c.lowFrames)) {
      // The first interval starts at 0 whether or not that is a key frame, as in the row where
      // frame 0 is a key of neither movie.
      if (start == 0) continue;
      EXPECT_TRUE(lowVideo->IsKeyFrame(start) && fastVideo->IsKeyFrame(start)) << c.what;
    }
  }
}

TEST(CommonKeyFrameIntervals, WithoutFastLowsKeysDivide) {
  test::TempDir dir;
  CAVIFile low;
  ASSERT_TRUE(low.Open(WriteMovie(dir, "low.avi", 30, {0, 12, 24})));
  // A null FAST sets no condition, so each key frame of LOW starts an interval.
  EXPECT_EQ(Text(CommonKeyFrameIntervals(*low.GetStream(low.GetFirstVideo()), nullptr, 30)),
            "0-12 12-24 24-30");
  // With a length of 0 there are no intervals at all, not an empty 0-0, although the movie itself
  // has 30 frames.
  EXPECT_EQ(Text(CommonKeyFrameIntervals(*low.GetStream(low.GetFirstVideo()), nullptr, 0)), "");
}

}  // namespace
}  // namespace zembrel
