// An original in MP4 on the command line: `compress`, `oracle` and `quality`
// take it as they take an AVI of the same pictures, with the same results at
// one thread and several; an original that cannot be one is refused with one
// message naming it, and nothing is written.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/cli_support.h"
#include "support/test_support.h"

namespace zembrel {
namespace {

using test::CliResult;
using test::Ffmpeg;
using test::Quote;
using test::RunCli;

class CliOriginalMovie : public ::testing::Test {
 protected:
  // 6 s of H.264 with B-frames and key frames at scene cuts, and an FFV1 AVI
  // of the pictures ffmpeg decodes from it.
  void SetUp() override {
    mp4 = dir.File("phone.mp4");
    avi = dir.File("same.avi");
    Ffmpeg(
        "-f lavfi -i testsrc2=size=160x120:rate=25:duration=6 -c:v libx264 -bf 3 -g 40 "
        "-keyint_min 8 -pix_fmt yuv420p " +
        Quote(mp4));
    Ffmpeg("-i " + Quote(mp4) + " -vsync passthrough -c:v ffv1 " + Quote(avi));
  }

  std::string Compress(const std::string& input, int threads) {
    CliResult r = RunCli("compress --input " + Quote(input) +
                         " --low-codec msmpeg4:fourcc=DIV3:quality=4 --fast-codec "
                         "msmpeg4:fourcc=DIV3:quality=12 --threads " +
                         std::to_string(threads));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.err;
  }

  test::TempDir dir;
  std::string mp4;
  std::string avi;
};

TEST_F(CliOriginalMovie, CompressesMeasuresAndRatesAsTheAviOfItsPictures) {
  Compress(avi, 1);
  std::vector<uint8_t> lowFromAvi = test::ReadFileBytes(dir.File("same_low.avi"));
  std::vector<uint8_t> fastFromAvi = test::ReadFileBytes(dir.File("same_fast.avi"));
  for (int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    EXPECT_EQ(Compress(mp4, threads), "");
    EXPECT_EQ(test::DecodeErrors(dir.File("phone_low.avi")), "");
    EXPECT_EQ(test::ReadFileBytes(dir.File("phone_low.avi")), lowFromAvi);
    EXPECT_EQ(test::ReadFileBytes(dir.File("phone_fast.avi")), fastFromAvi);
  }

  std::string low = Quote(dir.File("phone_low.avi"));
  std::string fast = Quote(dir.File("phone_fast.avi"));
  std::string reference;
  std::vector<uint8_t> referenceOracle;
  for (const std::string& original : {avi, mp4}) {
    for (int threads : {1, 4}) {
      SCOPED_TRACE(original + " " + std::to_string(threads));
      // Files of their own: each run measures afresh.
      std::string oracleFile = dir.File(std::filesystem::path(original).stem().string() + "_" +
                                        std::to_string(threads) + ".dat");
      CliResult r = RunCli("oracle --low " + low + " --fast " + fast + " --original " +
                           Quote(original) + " --metric psnr --json --threads " +
                           std::to_string(threads) + " --oracle-file " + Quote(oracleFile));
      ASSERT_EQ(r.exitCode, 0) << r.err;
      EXPECT_EQ(r.err, "");
      if (reference.empty()) {
        reference = r.out;
        referenceOracle = test::ReadFileBytes(oracleFile);
      }
      EXPECT_EQ(r.out, reference);
      EXPECT_EQ(test::ReadFileBytes(oracleFile), referenceOracle);
    }
  }

  CliResult fromMp4 = RunCli("quality --original " + Quote(mp4) + " " + low + " " + fast);
  CliResult fromAvi = RunCli("quality --original " + Quote(avi) + " " + low + " " + fast);
  ASSERT_EQ(fromMp4.exitCode, 0) << fromMp4.err;
  EXPECT_EQ(fromMp4.out, fromAvi.out);
}

TEST_F(CliOriginalMovie, ARefusedOriginalIsNamedOnceAndNothingIsWritten) {
  std::string drm = dir.File("drm.mp4");
  Ffmpeg("-i " + Quote(mp4) +
         " -c copy -encryption_scheme cenc-aes-ctr -encryption_key "
         "00112233445566778899aabbccddeeff -encryption_kid 00112233445566778899aabbccddeeff " +
         Quote(drm));
  std::string song = dir.File("song.m4a");
  Ffmpeg("-f lavfi -i sine=duration=1 -c:a aac " + Quote(song));
  for (const std::string& input : {drm, song}) {
    SCOPED_TRACE(input);
    for (const std::string& command :
         {"compress --input " + Quote(input) + " --low-codec Low-Motion --fast-codec Fast-Motion",
          "full --input " + Quote(input) + " --low-codec Low-Motion --fast-codec Fast-Motion",
          "quality --original " + Quote(input) + " " + Quote(avi)}) {
      auto before = std::distance(std::filesystem::directory_iterator(dir.path()),
                                  std::filesystem::directory_iterator());
      CliResult r = RunCli(command);
      EXPECT_EQ(r.exitCode, 1) << command;
      EXPECT_EQ(r.err.find(input), r.err.rfind(input)) << r.err;
      EXPECT_NE(r.err.find("Failed to open the movie " + input + ": "), std::string::npos) << r.err;
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                              std::filesystem::directory_iterator()),
                before)
          << command;
    }
  }
}

}  // namespace
}  // namespace zembrel
