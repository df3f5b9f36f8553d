// `compress --ladder`: rungs of one codec named after the input, usage errors,
// and the two-codec pass's refusal of codec settings one decoder cannot play
// in one stream.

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

// Runs `compress` on a small original and compares the exit code, the messages and the exact
// contents of the folder afterwards. Each test gets a fresh temporary folder holding only
// movie.avi, so Written() shows precisely what a run added or, after a refusal, that it added
// nothing. The successful runs are then probed for key frames, packet sizes and decoding errors.
class CliLadder : public ::testing::Test {
 protected:
  void SetUp() override {
    original = dir.File("movie.avi");
    test::MakeOriginal(original, 2.4);
  }

  // Lists names directly in the folder, subfolders included but not their contents. Directory
  // iteration has no guaranteed order, so the names are sorted to compare with fixed lists.
  std::vector<std::string> Written() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  test::TempDir dir;
  std::string original;
};

TEST_F(CliLadder, WritesOneRungAQuantizerBesideTheInputOrInTheFolder) {
  // The quantizers are given in falling order; the names depend on the numbers alone.
  CliResult r = RunCli("compress --input " + Quote(original) +
                       " --ladder msmpeg4:fourcc=DIV3 --quantizers 6,2 --keyint 1");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Written(), (std::vector<std::string>{"movie.avi", "movie_q2.avi", "movie_q6.avi"}));
  for (const char* name : {"movie_q2.avi", "movie_q6.avi"}) {
    std::vector<test::ProbePacket> video = test::ProbePackets(dir.File(name), 0);
    ASSERT_EQ(video.size(), 60u) << name;
    // One second between key frames at 25 fps is 25 frames, so frames 0, 25 and 50 are keys and no
    // others.
    for (size_t i = 0; i < video.size(); ++i) EXPECT_EQ(video[i].key, i % 25 == 0) << i;
    EXPECT_EQ(test::DecodeErrors(dir.File(name)), "");
  }
  // A lower quantizer is finer and costs more bytes; equal sizes would suggest the quantizer never
  // reached the encoder.
  EXPECT_GT(std::filesystem::file_size(dir.File("movie_q2.avi")),
            std::filesystem::file_size(dir.File("movie_q6.avi")));

  std::filesystem::create_directory(dir.File("rungs"));
  r = RunCli("compress --input " + Quote(original) +
             " --ladder libx264 --quantizers 20 --out-dir " + Quote(dir.File("rungs")));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // --out-dir changes the folder but not the name, and a ladder of a single quantizer is accepted.
  EXPECT_TRUE(std::filesystem::exists(dir.File("rungs/movie_q20.avi")));
}

// Without --keyint and --key-offset: DIV3 key frames every 5 seconds, two
// quantizer steps finer than the rung's other frames; x264's every 10 seconds.
TEST_F(CliLadder, DefaultKeyFramesDependOnTheCodec) {
  // 11 s at 25 fps are 275 frames, enough to show DIV3 keys at 0, 125 and 250 and a second x264
  // key at 250.
  std::string longer = dir.File("long.avi");
  test::MakeOriginal(longer, 11);
  // Every call encodes the same input at quantizer 20 and so gets the name long_q20.avi; a folder
  // for each call keeps the results apart for comparison.
  auto rung = [&](const std::string& codec, const std::string& options, const std::string& folder) {
    std::filesystem::create_directory(dir.File(folder));
    CliResult r = RunCli("compress --input " + Quote(longer) + " --ladder " + codec +
                         " --quantizers 20 --out-dir " + Quote(dir.File(folder)) + options);
    EXPECT_EQ(r.exitCode, 0) << codec << options << "\n" << r.err;
    return dir.File(folder + "/long_q20.avi");
  };
  // Returns the indexes of the key packets, which are frame numbers as long as there is one packet
  // a frame.
  auto keys = [](const std::vector<test::ProbePacket>& video) {
    std::vector<size_t> frames;
    for (size_t i = 0; i < video.size(); ++i) {
      if (video[i].key) frames.push_back(i);
    }
    return frames;
  };
  const std::string div3 = "msmpeg4:fourcc=DIV3";
  std::string byDefault = rung(div3, "", "default");
  std::vector<test::ProbePacket> video = test::ProbePackets(byDefault, 0);
  ASSERT_EQ(video.size(), 275u);
  EXPECT_EQ(keys(video), (std::vector<size_t>{0, 125, 250}));
  // Equal bytes pin down both defaults at once: leaving the options out must be the same as
  // --keyint 5 --key-offset 2.
  EXPECT_TRUE(test::ReadFileBytes(byDefault) ==
              test::ReadFileBytes(rung(div3, " --keyint 5 --key-offset 2", "named")));
  std::vector<test::ProbePacket> even =
      test::ProbePackets(rung(div3, " --key-offset 0", "even"), 0);
  ASSERT_EQ(even.size(), video.size());
  // With the offset the key frame at rung 20 is coded at 20 - 2 = 18, so it must be larger than
  // the one coded at 20.
  EXPECT_GT(video[0].size, even[0].size);

  // Ten seconds at 25 fps put the second key at frame 250.
  EXPECT_EQ(keys(test::ProbePackets(rung("libx264", "", "x264"), 0)),
            (std::vector<size_t>{0, 250}));
}

TEST_F(CliLadder, WrongUsageIsRefusedAndNothingIsWritten) {
  struct Case {
    const char* arguments;
    int exitCode;
    const char* message;
  };
  // Exit code 2 marks options that are wrong or clash with each other; 1 marks a ladder that is
  // well formed but that the named encoder refuses.
  const std::vector<Case> cases = {
      {" --ladder msmpeg4 --quantizers 2,4,2", 2, "quantizer 2 is given twice"},
      {" --ladder msmpeg4", 2, "a ladder needs its quantizers"},
      {" --ladder msmpeg4 --quantizers 2,40", 2, "--quantizers"},
      {" --ladder msmpeg4 --quantizers 2 --low-codec msmpeg4", 2, "excludes"},
      {" --quantizers 2,4", 2, "--ladder"},
      {" --low-codec msmpeg4", 2, "--fast-codec"},
      {" --ladder msmpeg4:quality=3 --quantizers 2", 1, "leave quality out of msmpeg4"},
      {" --ladder mpeg4 --quantizers 2", 1, "encoder mpeg4 cannot write a ladder"},
      {" --ladder msmpeg4 --quantizers 2 --key-offset 40", 2, "--key-offset"},
      {" --ladder libx264 --quantizers 20 --key-offset 2", 1, "it takes no key-frame offset"},
  };
  for (const Case& c : cases) {
    CliResult r = RunCli("compress --input " + Quote(original) + c.arguments);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.arguments << "\n" << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.arguments << "\n" << r.err;
    // Checked after each case, in a folder the cases share, so a stray file is blamed on the case
    // that left it.
    EXPECT_EQ(Written(), std::vector<std::string>{"movie.avi"}) << c.arguments;
  }
}

// A rung that is the original under another name is refused before anything
// is touched.
TEST_F(CliLadder, ARungThatIsTheInputIsRefused) {
  std::filesystem::create_directory(dir.File("rungs"));
  // The link sits at the path the rung would be written to; writing through it would overwrite the
  // original.
  std::filesystem::create_symlink(original, dir.File("rungs/movie_q2.avi"));
  auto before = test::ReadFileBytes(original);
  CliResult r = RunCli("compress --input " + Quote(original) +
                       " --ladder msmpeg4 --quantizers 2 --out-dir " + Quote(dir.File("rungs")));
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find("the rung"), std::string::npos) << r.err;
  EXPECT_TRUE(test::ReadFileBytes(original) == before);
}

// The final copies intervals of LOW and FAST into one stream.
TEST_F(CliLadder, TwoCodecSettingsOneDecoderCannotPlayAreRefusedAndNothingIsWritten) {
  struct Case {
    const char* low;
    const char* fast;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"msmpeg4:fourcc=DIV3", "libxvid",
       "The LOW codec setting msmpeg4:fourcc=DIV3 and the FAST codec setting libxvid make movies "
       "that one decoder cannot play in one stream: the LOW movie is played by the msmpeg4 "
       "decoder, the FAST movie by the mpeg4 decoder."},
      {"libx264", "mjpeg",
       "the LOW movie is played by the h264 decoder, the FAST movie by the "
       "mjpeg decoder"},
  };
  // An earlier output, three bytes long, stands in the folder so that the test can tell a refusal
  // that leaves it alone from one that replaces or deletes it.
  std::string low = dir.File("movie_low.avi");
  test::WriteFileBytes(low, {'o', 'l', 'd'});
  for (const Case& c : cases) {
    CliResult r = RunCli("compress --input " + Quote(original) + " --low-codec " + c.low +
                         " --fast-codec " + c.fast);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // No new name, so neither of the two movies was begun before the refusal.
    EXPECT_EQ(Written(), (std::vector<std::string>{"movie.avi", "movie_low.avi"}));
    EXPECT_EQ(test::ReadFileBytes(low), (std::vector<uint8_t>{'o', 'l', 'd'}));
  }
  // DIV3 and MP43 are one bitstream.
  CliResult r = RunCli("compress --input " + Quote(original) +
                       " --low-codec msmpeg4:fourcc=DIV3 --fast-codec msmpeg4:fourcc=MP43");
  // The tags differ, but both movies need the msmpeg4 decoder, so the pair is accepted; the check
  // goes by decoder and not by fourcc.
  EXPECT_EQ(r.exitCode, 0) << r.err;
}

}  // namespace
}  // namespace zembrel
