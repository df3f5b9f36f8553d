// How a measuring run shares its intervals among threads: which movies can be
// measured apart, where spans start, and when the run measures in order.

#include "oracle/measuring_plan.h"

#include <gtest/gtest.h>

#include "avi/fourcc.h"
#include "avi/writer.h"
#include "media/cavi_file.h"
#include "support/oracle_support.h"
#include "support/test_support.h"

namespace zembrel {
namespace {

// A video stream whose frames are key frames where `keys` says: uncompressed
// pictures when `fourcc` is empty, else stand-in bytes under that FourCC (the
// plan reads key frames and formats only, it decodes nothing).
struct StreamRecipe {
  // An empty string selects uncompressed pictures; otherwise at least four characters are read.
  const char* fourcc;
  std::vector<int> keys;
};

// The first character goes into the lowest byte, so "DIV3" becomes 0x33564944. The casts to
// uint8_t keep a negative char from spreading its sign over the other bytes.
uint32_t FourCCOf(const char* text) {
  return uint32_t(uint8_t(text[0])) | uint32_t(uint8_t(text[1])) << 8 |
         uint32_t(uint8_t(text[2])) << 16 | uint32_t(uint8_t(text[3])) << 24;
}

// A failed ASSERT in here returns from this helper only, and the calling test carries on to its
// own check of Open.
void WriteStream(const std::string& path, const StreamRecipe& recipe, int frames) {
  std::vector<bool> keys(size_t(frames), false);
  // The frame numbers are not checked, so each must be below `frames`.
  for (int k : recipe.keys) keys[size_t(k)] = true;
  if (!*recipe.fourcc) {
    std::vector<std::vector<uint8_t>> pictures(size_t(frames), std::vector<uint8_t>(8 * 4 * 3));
    test::WriteUncompressedAvi(path, 8, 4, 24, pictures, keys);
    return;
  }
  auto writer = AviWriter::Create(path);
  ASSERT_TRUE(writer) << writer.message();
  AviStreamInfo info;
  info.fccType = fourcc::kVids;
  info.fccHandler = FourCCOf(recipe.fourcc);
  info.scale = 1;
  info.rate = 25;
  int stream = (*writer)->AddStream(info);
  BitmapInfoHeader bitmap;
  bitmap.width = 8;
  bitmap.height = 4;
  bitmap.bitCount = 24;
  bitmap.compression = FourCCOf(recipe.fourcc);
  std::vector<uint8_t> format;
  AppendBitmapInfoHeader(format, bitmap);
  ASSERT_TRUE((*writer)->SetFormat(stream, format));
  // Each chunk is seven bytes holding the frame number: no real picture, but a sample with its key
  // mark, which is what the plan looks at.
  for (int f = 0; f < frames; ++f)
    ASSERT_TRUE(
        (*writer)->AppendChunk(stream, std::vector<uint8_t>(7, uint8_t(f)), keys[size_t(f)]));
  ASSERT_TRUE((*writer)->Close());
}

// Every(12, 48) gives 0, 12, 24 and 36. The step must be positive, or the loop does not end.
std::vector<int> Every(int step, int frames) {
  std::vector<int> keys;
  for (int f = 0; f < frames; f += step) keys.push_back(f);
  return keys;
}

// Intervals at LOW's key frames, as the oracle divides the movie.
std::vector<std::pair<int, int>> IntervalsAt(const std::vector<int>& keys, int frames) {
  // Each interval ends where the next begins and the last ends at `frames`: keys {0, 40, 45, 90}
  // of 100 give 0-40, 40-45, 45-90 and 90-100.
  std::vector<std::pair<int, int>> intervals;
  for (size_t i = 0; i < keys.size(); ++i)
    intervals.emplace_back(keys[i], i + 1 < keys.size() ? keys[i + 1] : frames);
  return intervals;
}

struct PlanCase {
  const char* name;
  int frames;
  StreamRecipe low, fast, original;
  int threads;
  int length;  // the frames compared; 0: all
  // The first interval of each span; none: the run measures in order.
  std::vector<size_t> spanStarts;
  // Compared only when spans are expected; cases measured in order leave it at 0.
  size_t planThreads;
  bool decodeAhead;
};

const PlanCase kPlanCases[] = {
    {"uncompressed pictures need no key frames: a span per interval",
     48,
     {"", Every(12, 48)},
     {"", {0}},
     {"", {0}},
     8,
     0,
     {0, 1, 2, 3},
     4,
     true},
    {"one thread measures in order",
     48,
     {"", Every(12, 48)},
     {"", {0}},
     {"", {0}},
     1,
     0,
     {},
     0,
     false},
    {"two threads each measure a span whole",
     48,
     {"", Every(12, 48)},
     {"", {0}},
     {"", {0}},
     2,
     0,
     {0, 1, 2, 3},
     2,
     false},
    {"more spans than threads are each measured whole",
     48,
     {"", Every(4, 48)},
     {"", {0}},
     {"", {0}},
     4,
     0,
     {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
     4,
     false},
    {"MPEG-4 Part 2, whose jumps start where its VOP headers say, is measured apart",
     48,
     {"", Every(12, 48)},
     {"XVID", Every(12, 48)},
     {"", {0}},
     8,
     0,
     {0, 1, 2, 3},
     4,
     true},
    {"H.264 whose key frames cannot be read is measured in order",
     48,
     {"", Every(12, 48)},
     {"H264", Every(12, 48)},
     {"", {0}},
     8,
     0,
     {},
     0,
     false},
    {"a format no decoder knows is measured in order",
     48,
     {"", Every(12, 48)},
     {"ZZZZ", Every(12, 48)},
     {"", {0}},
     8,
     0,
     {},
     0,
     false},
    {"one span is measured in order",
     48,
     {"DIV3", {0}},
     {"DIV3", {0}},
     {"", {0}},
     8,
     0,
     {},
     0,
     false},
    {"key frames both movies share start spans",
     100,
     {"DIV3", Every(10, 100)},
     {"DIV3", Every(10, 100)},
     {"", {0}},
     8,
     0,
     {0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
     4,
     true},
    // FAST decodes up to 40 frames before LOW's key frames 10..40 and 60..90.
    {"a span starts only where little is decoded before it",
     100,
     {"DIV3", Every(10, 100)},
     {"DIV3", {0, 50}},
     {"", {0}},
     8,
     0,
     {0, 5},
     2,
     true},
    {"a few frames before a start are worth it after a long span",
     100,
     {"DIV3", {0, 40, 45, 90}},
     {"DIV3", {0, 38, 85}},
     {"", {0}},
     8,
     0,
     {0, 1, 3},
     3,
     true},
    {"intervals past the compared frames join the last span",
     48,
     {"", Every(12, 48)},
     {"", {0}},
     {"", {0}},
     8,
     30,
     {0, 1, 2},
     3,
     true},
};

TEST(MeasuringPlan, SharesIntervalsAmongThreads) {
  for (const PlanCase& c : kPlanCases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    std::array<CAVIFile, 3> movies;
    std::array<CAVIStream*, 3> streams;
    const StreamRecipe* recipes[] = {&c.low, &c.fast, &c.original};
    for (int m = 0; m < 3; ++m) {
      std::string path = dir.File(std::to_string(m) + ".avi");
      WriteStream(path, *recipes[m], c.frames);
      ASSERT_TRUE(movies[m].Open(path));
      streams[m] = movies[m].GetStream(movies[m].GetFirstVideo());
    }
    MeasuringPlan plan = PlanMeasuring(IntervalsAt(c.low.keys, c.frames), streams,
                                       c.length ? c.length : c.frames, c.threads);
    std::vector<size_t> starts;
    for (auto [first, end] : plan.spans) starts.push_back(first);
    EXPECT_EQ(starts, c.spanStarts);
    EXPECT_EQ(plan.inOrder, c.spanStarts.empty());
    EXPECT_EQ(plan.decodeAhead, c.decodeAhead);
    if (!plan.inOrder) {
      EXPECT_EQ(plan.threads, c.planThreads);
      EXPECT_EQ(plan.spans.back().second, c.low.keys.size());
      for (size_t s = 1; s < plan.spans.size(); ++s)
        EXPECT_EQ(plan.spans[s].first, plan.spans[s - 1].second);
    }
  }
}

TEST(MeasuringPlan, FramesDecodedBeforeAJump) {
  test::TempDir dir;
  struct Case {
    StreamRecipe recipe;
    int frame;
    int before;
  } cases[] = {
      {{"DIV3", {0, 10}}, 10, 0}, {{"DIV3", {0, 10}}, 17, 7}, {{"DIV3", {3}}, 2, 2},
      {{"", {0}}, 17, 0},         {{"MJPG", {0}}, 17, 0},
  };
  for (const Case& c : cases) {
    std::string path = dir.File("movie.avi");
    WriteStream(path, c.recipe, 20);
    CAVIFile movie;
    ASSERT_TRUE(movie.Open(path));
    EXPECT_EQ(FramesBefore(*movie.GetStream(movie.GetFirstVideo()), c.frame), c.before)
        << c.recipe.fourcc << " frame " << c.frame;
  }
}

// B-frames stored right after a key frame that show before it need the
// pictures before it: a jump there starts at the key frame before. MPEG-4
// Part 2 and H.264 with open GOPs alike.
TEST(MeasuringPlan, FramesDecodedBeforeAJumpPastBFrames) {
  const char* encoders[] = {"-c:v mpeg4 -vtag XVID -bf 2 -g 12 -sc_threshold 1000000000",
                            "-c:v libx264 -bf 2 -g 12 -x264-params open-gop=1 -vtag H264"};
  for (const char* encoder : encoders) {
    SCOPED_TRACE(encoder);
    test::TempDir dir;
    std::string path = dir.File("bframes.avi");
    test::Ffmpeg("-f lavfi -i testsrc=size=64x48:rate=25 -frames:v 36 " + std::string(encoder) +
                 " " + test::Quote(path));
    CAVIFile movie;
    ASSERT_TRUE(movie.Open(path));
    CAVIStream& stream = *movie.GetStream(movie.GetFirstVideo());
    // Stored in decoding order: the key frame shown at 12 is chunk 10, and the
    // two B-frames after it show before it.
    int key = stream.PrevKeyFrame(20);
    ASSERT_EQ(key, 10);
    ASSERT_EQ(stream.PrevKeyFrame(key - 1), 0);
    EXPECT_EQ(FramesBefore(stream, key), key);
    EXPECT_EQ(FramesBefore(stream, key + 1), key + 1);
    EXPECT_EQ(FramesBefore(stream, key + 2), 2);
    EXPECT_EQ(FramesBefore(stream, 0), 0);
    EXPECT_TRUE(DecodesAfterJumps(stream));
  }
}

// An original in another container starts its jumps where its pictures need
// nothing before them: the key frames of closed GOPs are starts, those of an
// open GOP are not, and the plan follows.
TEST(MeasuringPlan, AnOriginalReadThroughTheDemuxer) {
  test::TempDir dir;
  struct Case {
    const char* name;
    const char* x264;
    std::vector<size_t> spanStarts;
  } cases[] = {
      {"closed GOPs: a span from each key frame",
       "keyint=12:min-keyint=12:scenecut=0",
       {0, 1, 2, 3}},
      {"open GOPs: no jump is exact but from the start, one span in order",
       "keyint=12:min-keyint=12:scenecut=0:open-gop=1",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string original = dir.File("original.mkv");
    test::Ffmpeg(
        "-f lavfi -i testsrc2=size=64x48:rate=25 -frames:v 48 -c:v libx264 -bf 3 "
        "-x264-params " +
        std::string(c.x264) + " " + test::Quote(original));
    std::array<CAVIFile, 3> movies;
    for (int m = 0; m < 2; ++m) {
      std::string path = dir.File(std::to_string(m) + ".avi");
      WriteStream(path, {"", Every(12, 48)}, 48);
      ASSERT_TRUE(movies[m].Open(path));
    }
    ASSERT_TRUE(movies[2].OpenOriginal(original));
    std::array<CAVIStream*, 3> streams;
    for (int m = 0; m < 3; ++m) streams[m] = movies[m].GetStream(movies[m].GetFirstVideo());
    ASSERT_TRUE(DecodesAfterJumps(*streams[2]));
    MeasuringPlan plan = PlanMeasuring(IntervalsAt(Every(12, 48), 48), streams, 48, 8);
    std::vector<size_t> starts;
    for (auto [first, end] : plan.spans) starts.push_back(first);
    EXPECT_EQ(starts, c.spanStarts);
    EXPECT_EQ(plan.inOrder, c.spanStarts.empty());
  }
}

}  // namespace
}  // namespace zembrel
