// `merge`: files joined one after the other, with and without the audio
// filled up to each file's video length.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/cli_support.h"
#include "support/test_support.h"

namespace zembrel {
namespace {

using test::CliResult;
using test::Quote;
using test::RunCli;

// Joins small generated AVI files with `merge` and checks the result by counting video packets and
// adding up audio bytes. With 16-bit mono PCM at 22050 Hz one second is exactly 44100 bytes, so
// StreamBytes measures to the sample how much sound or silence was written. The fixture makes two
// inputs for each test, one with audio as long as its video and one with less; the other tests add
// files that are silent, too long in sound, mismatched or absent, and compare the warnings or
// errors.
int64_t StreamBytes(const std::string& path, int stream) {
  int64_t bytes = 0;
  for (const test::ProbePacket& p : test::ProbePackets(path, stream)) bytes += p.size;
  return bytes;
}

class CliMerge : public ::testing::Test {
 protected:
  void SetUp() override {
    // The spaces in these names make each command line depend on correct quoting.
    full = dir.File("one second.avi");
    shortAudio = dir.File("short audio.avi");
    test::MakeOriginal(full, 1);
    // 2 s of video with 1.5 s of audio.
    test::Ffmpeg(
        "-f lavfi -i testsrc2=size=64x48:rate=25:duration=2 -f lavfi -i "
        "sine=sample_rate=22050:duration=1.5 -c:v rawvideo -pix_fmt bgr24 -c:a pcm_s16le " +
        Quote(shortAudio));
  }
  test::TempDir dir;
  std::string full;
  std::string shortAudio;
};

TEST_F(CliMerge, JoinsTheFramesAndPadsTheAudio) {
  struct Case {
    std::string option;
    int64_t audioBytes;
  };
  // The sums cover the first two files, as samples times 2 bytes. Padded, the short file counts
  // its full 2 s, 44100 samples; unpadded, its 1.5 s, 33075 samples.
  const Case cases[] = {
      {"", (22050 + 44100) * 2},  // each file's audio up to its video's length
      {"--no-pad-audio", (22050 + 33075) * 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    // Both cases write to the same name, so the second also shows that an existing output is
    // replaced.
    std::string out = dir.File("merged.avi");
    CliResult r = RunCli("merge --out " + Quote(out) + " " + c.option + " " + Quote(full) + " " +
                         Quote(shortAudio) + " " + Quote(full));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(r.err.empty()) << r.err;
    EXPECT_EQ(test::ProbePackets(out, 0).size(), size_t(25 + 50 + 25));
    // Adds the third file, the one-second clip again: 132300 + 44100 = 176400 bytes with padding,
    // 110250 + 44100 = 154350 without.
    int64_t expected = c.audioBytes + 22050 * 2;
    EXPECT_EQ(StreamBytes(out, 1), expected);
    EXPECT_EQ(test::DecodeErrors(out), "");
  }
}

// One frame of 171,798,691 s (scale 4294967295 at rate 25): the reader takes
// the main header's frame time instead and says so, and merge pads only the
// silence that frame's real length asks for, not the disk full.
TEST_F(CliMerge, AFrameLastingYearsIsMendedAndPadsNoMoreThanItsLength) {
  std::string oneFrame = dir.File("one frame.avi");
  test::Ffmpeg(
      "-f lavfi -i testsrc2=size=64x48:rate=25 -f lavfi -i sine=sample_rate=8000 -frames:v 1 "
      "-t 0.04 -c:v rawvideo -pix_fmt bgr24 -c:a pcm_s16le " +
      Quote(oneFrame));
  std::vector<uint8_t> bytes = test::ReadFileBytes(oneFrame);
  std::string text(bytes.begin(), bytes.end());
  // Finds the first stream header in the file, which is the video's, as the video is stream 0.
  size_t strh = text.find("strh");
  ASSERT_NE(strh, std::string::npos);
  // 8 bytes skip the chunk's name and size, and 20 more skip the header fields before the scale.
  // With all four bytes 0xFF the byte order does not matter.
  for (int i = 0; i < 4; ++i) bytes[strh + 8 + 20 + size_t(i)] = 0xFF;  // the scale
  test::WriteFileBytes(oneFrame, bytes);
  std::string out = dir.File("merged.avi");
  CliResult r = RunCli("merge --out " + Quote(out) + " " + Quote(oneFrame) + " " + Quote(full));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // 40000 / 1000000 is 0.04 s, one frame at 25 fps, so the mended value is the frame's true
  // length.
  EXPECT_NE(r.err.find("which no movie has; taken as scale 40000, rate 1000000"), std::string::npos)
      << r.err;
  // 26 frames of 64x48 at 3 bytes a pixel are 239,616 bytes, which leaves room for about a second
  // of sound but not for years of silence.
  EXPECT_LT(std::filesystem::file_size(out), 500000u);
  EXPECT_EQ(test::ProbePackets(out, 0).size(), size_t(1 + 25));
}

TEST_F(CliMerge, LongerAudioIsAWarningAnsweredAsTheWindowsOk) {
  std::string longAudio = dir.File("long audio.avi");
  test::Ffmpeg(
      "-f lavfi -i testsrc2=size=64x48:rate=25:duration=1 -f lavfi -i "
      "sine=sample_rate=22050:duration=2 -c:v rawvideo -pix_fmt bgr24 -c:a pcm_s16le " +
      Quote(longAudio));
  std::string out = dir.File("warned.avi");
  CliResult r = RunCli("merge --out " + Quote(out) + " " + Quote(longAudio) + " " + Quote(full));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The whole of stderr is compared, so no other message may come with the warning, and the exit
  // code stays 0.
  EXPECT_EQ(r.err,
            "zembrel-cli: Synchronization Warning: Audio Stream is longer than the Video Stream. "
            "Solution: Not supported yet.\n");
  EXPECT_EQ(test::ProbePackets(out, 0).size(), 50u) << "the merge went on";
}

// The warnings of a run come in one message at its end, each once.
TEST_F(CliMerge, EachWarningIsPrintedOnce) {
  // The silent file and the one with too much audio each cause a different warning, so one run has
  // two to report.
  std::string silent = dir.File("silent.avi");
  test::Ffmpeg("-f lavfi -i testsrc2=size=64x48:rate=25:duration=1 -c:v rawvideo -pix_fmt bgr24 " +
               Quote(silent));
  std::string longAudio = dir.File("long audio.avi");
  test::Ffmpeg(
      "-f lavfi -i testsrc2=size=64x48:rate=25:duration=1 -f lavfi -i "
      "sine=sample_rate=22050:duration=2 -c:v rawvideo -pix_fmt bgr24 -c:a pcm_s16le " +
      Quote(longAudio));
  CliResult r = RunCli("merge --out " + Quote(dir.File("warned.avi")) + " " + Quote(silent) + " " +
                       Quote(longAudio));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  for (const std::string& warning :
       {silent + ": it has no audio; the merged file has 1000 ms of silence in its place.",
        std::string("Synchronization Warning: Audio Stream is longer than the Video Stream.")}) {
    size_t at = r.err.find(warning);
    ASSERT_NE(at, std::string::npos) << r.err;
    // The search starts again one character after the first hit; finding nothing there proves the
    // warning appears once.
    EXPECT_EQ(r.err.find(warning, at + 1), std::string::npos) << "printed twice:\n" << r.err;
  }
}

TEST_F(CliMerge, AFileThatDoesNotOpenStopsTheMergeBeforeAnythingIsWritten) {
  std::string out = dir.File("partial.avi");
  // The good file comes first, so a merge that opened its inputs one by one while writing would
  // already have made the output.
  CliResult r = RunCli("merge --out " + Quote(out) + " " + Quote(full) + " " +
                       Quote(dir.File("nothing here.avi")));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("Failed to open AVI File: " + dir.File("nothing here.avi")),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(std::filesystem::exists(out));
}

// A first file without audio: the audio of the files after it is kept, the
// silent file's time filled, and the user told.
TEST_F(CliMerge, AFirstFileWithoutAudioKeepsTheAudioOfTheRest) {
  std::string silent = dir.File("silent.avi");
  test::Ffmpeg("-f lavfi -i testsrc2=size=64x48:rate=25:duration=1 -c:v rawvideo -pix_fmt bgr24 " +
               Quote(silent));
  std::string out = dir.File("merged.avi");
  CliResult r = RunCli("merge --out " + Quote(out) + " " + Quote(silent) + " " + Quote(full));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "zembrel-cli: " + silent +
                       ": it has no audio; the merged file has 1000 ms of silence in its place.\n");
  EXPECT_EQ(test::ProbePackets(out, 0).size(), 50u);
  // Two files of one second, 22050 samples each, 2 bytes a sample: 88200 bytes, of which the first
  // 44100 fill the silent file's second.
  EXPECT_EQ(StreamBytes(out, 1), 2 * 22050 * 2);
  EXPECT_EQ(test::DecodeErrors(out), "");
}

// A merge players could not play fails, names the file and what differs, and
// leaves the old output as it was.
TEST_F(CliMerge, AnUnplayableMergeIsRefused) {
  std::string small = dir.File("small.avi");
  test::Ffmpeg("-f lavfi -i testsrc2=size=32x24:rate=25:duration=1 -c:v rawvideo -pix_fmt bgr24 " +
               Quote(small));
  std::string out = dir.File("merged.avi");
  test::WriteFileBytes(out, {'o', 'l', 'd'});
  CliResult r = RunCli("merge --out " + Quote(out) + " " + Quote(full) + " " + Quote(small));
  EXPECT_EQ(r.exitCode, 1);
  // The small file has no audio either, yet the size error stands alone: a refused merge does not
  // also announce silence it never wrote.
  EXPECT_EQ(r.err, "zembrel-cli: " + small +
                       ": frame size 32x24 differs from the first file's 64x48; players cannot "
                       "play such a merged file, so nothing was written.\n");
  // The three old bytes survive, so the refusal comes before the existing output is touched.
  EXPECT_EQ(test::ReadFileBytes(out), std::vector<uint8_t>({'o', 'l', 'd'}));
}

TEST_F(CliMerge, AnOutputThatCannotBeCreatedFails) {
  // The output's folder does not exist, and merge is expected to fail and not to create it.
  CliResult r =
      RunCli("merge --out " + Quote(dir.File("no such folder/out.avi")) + " " + Quote(full));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("zembrel-cli: "), std::string::npos);
}

}  // namespace
}  // namespace zembrel
