// `full --input O --ladder CODEC --quantizers LIST`: the rungs, their
// measuring, the choice and the final AVI in one run.

#include <gtest/gtest.h>

#include <filesystem>

#include "support/cli_support.h"
#include "support/json_support.h"
#include "support/test_support.h"

namespace zembrel {
namespace {

using test::CliResult;
using test::Json;
using test::Quote;
using test::RunCli;
using test::TempDir;

// Runs the command-line program's `full` on one short clip made once for the suite, then judges it
// by exit code, stdout, stderr and the files left on disk. The path helpers spell out the names
// the program is expected to give its rungs, metrics file and final, all in the shared temporary
// folder. Tests that need an empty folder or other codec settings make a subfolder, since the
// shared one may already hold another test's rungs.
constexpr int kQuantizers[] = {2, 4, 8, 16};
// Two seconds at 25 fps: 2 * 25 = 50. It has to follow the durations in the ffmpeg command below.
constexpr int kCut = 50;  // the frame where the picture changes at once

class CliLadderFull : public ::testing::Test {
 protected:
  // 96x64 at 25 fps, 100 frames: two seconds of testsrc2, then two of
  // another picture; 16-bit mono PCM.
  static void SetUpTestSuite() {
    dir = new TempDir;
    // mandelbrot has no end of its own, so trim limits it to two seconds, and setpts restarts its
    // clock at zero for concat.
    test::Ffmpeg(
        "-f lavfi -i testsrc2=size=96x64:rate=25:duration=2 -f lavfi -i "
        "mandelbrot=size=96x64:rate=25 -f lavfi -i sine=duration=4 -filter_complex "
        "\"[1]trim=duration=2,setpts=PTS-STARTPTS[m];[0][m]concat=n=2:v=1:a=0[v]\" -map \"[v]\" "
        "-map 2:a -c:v rawvideo -pix_fmt bgr24 -c:a pcm_s16le -ac 1 -ar 22050 " +
        Quote(Original()));
  }
  static void TearDownTestSuite() { delete dir; }

  static std::string Original() { return dir->File("cut.avi"); }
  static std::string Rung(int q) { return dir->File("cut_q" + std::to_string(q) + ".avi"); }
  static std::string Final() { return dir->File("cut_final.avi"); }
  // The name is built on the first rung's, so it depends on 2 being the lowest quantizer in
  // Ladder().
  static std::string Metrics() { return dir->File("cut_q2_ladder.metrics"); }
  static std::string Ladder() {
    return " --input " + Quote(Original()) + " --ladder msmpeg4:fourcc=DIV3 --quantizers 2,4,8,16";
  }

  // Set in SetUpTestSuite and deleted in TearDownTestSuite; the path helpers dereference it, so
  // they work only between the two.
  inline static TempDir* dir = nullptr;
};

TEST_F(CliLadderFull, OneRunWritesTheRungsTheMetricsAndTheFinalOfTheChosenFrames) {
  std::string curve = dir->File("curve.csv");
  CliResult r =
      RunCli("--quiet full" + Ladder() + " --target-psnr 36 --json --curve " + Quote(curve));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  for (int q : kQuantizers) EXPECT_TRUE(std::filesystem::exists(Rung(q))) << q;
  for (const std::string& file : {Metrics(), curve, Final()})
    EXPECT_TRUE(std::filesystem::exists(file)) << file;
  EXPECT_EQ(test::DecodeErrors(Final()), "");

  std::optional<Json> json = test::ParseJson(r.out);
  ASSERT_TRUE(json.has_value()) << r.out;
  const Json& intervals = (*json)["intervals"];
  std::vector<std::vector<std::string>> md5s;
  for (int q : kQuantizers) md5s.push_back(test::FrameMd5s(Rung(q)));
  std::vector<std::string> finalMd5s = test::FrameMd5s(Final());
  // An assertion, because the loop below indexes this list by frame number.
  ASSERT_EQ(finalMd5s.size(), 100u);
  bool cutStarts = false;
  for (size_t k = 0; k < intervals.size(); ++k) {
    const Json& interval = intervals[k];
    size_t movie = size_t(interval["movie"].Int());
    // Guards the two lookups by movie number, in kQuantizers and in md5s.
    ASSERT_LT(movie, 4u);
    // Movie numbers follow the order of --quantizers: movie 2 is quantizer 8, so cut_q8.avi.
    EXPECT_EQ(interval["file"].String(), Rung(kQuantizers[movie]));
    EXPECT_EQ(interval["values"].size(), 4u);
    EXPECT_EQ(interval["why"]["by"].String(), "quality target");
    cutStarts = cutStarts || interval["start"].Int() == kCut;
    // The end is exclusive: an interval 50 to 100 of movie 2 compares frames 50 to 99 of the final
    // with the same frames of cut_q8.avi. Equal hashes show the final has the chosen rung's
    // pictures.
    for (long long f = interval["start"].Int(); f < interval["end"].Int(); ++f)
      EXPECT_EQ(finalMd5s[size_t(f)], md5s[movie][size_t(f)]) << "frame " << f;
  }
  EXPECT_TRUE(cutStarts) << "the scene cut starts an interval";
  EXPECT_GE((*json)["totals"]["psnr"].Number(), 36);
}

TEST_F(CliLadderFull, TheNewRungsAreMeasuredAfresh) {
  // This run is only there to leave a metrics file behind.
  ASSERT_EQ(RunCli("--quiet full" + Ladder() + " --max-size 400").exitCode, 0);
  // A metrics file that would be read for these movies is not: the rungs are new.
  std::vector<uint8_t> bytes = test::ReadFileBytes(Metrics());
  // XOR with one set bit changes the byte whatever it held and keeps the file's length.
  bytes[bytes.size() / 2] ^= 0x10;
  test::WriteFileBytes(Metrics(), bytes);
  CliResult again = RunCli("--quiet full" + Ladder() + " --max-size 400");
  ASSERT_EQ(again.exitCode, 0) << again.err;
  EXPECT_EQ(again.err.find("metrics file"), std::string::npos) << again.err;
  // The damaged bytes must be gone, so the second run wrote its own measurements over them.
  EXPECT_NE(test::ReadFileBytes(Metrics()), bytes);
}

TEST_F(CliLadderFull, AnOutputThatIsTheInputIsRefusedBeforeAnythingIsWritten) {
  std::filesystem::path folder = dir->File("refused");
  std::filesystem::create_directories(folder);
  CliResult r = RunCli("--quiet full" + Ladder() + " --max-size 400 --out-dir " +
                       Quote(folder.string()) + " --out " + Quote(Original()));
  // Exit code 1, not the 2 of wrong usage: the options are well formed, but the paths clash.
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find(Original()), std::string::npos) << r.err;
  EXPECT_TRUE(std::filesystem::is_empty(folder));
}

TEST_F(CliLadderFull, TheAudioOptionMakesEveryRungsAudio) {
  std::filesystem::path folder = dir->File("mp3");
  std::filesystem::create_directories(folder);
  std::string final = (folder / "final.avi").string();
  CliResult r = RunCli("--quiet full --input " + Quote(Original()) +
                       " --ladder msmpeg4:fourcc=DIV3 --quantizers 4,16 --max-size 400 --audio mp3 "
                       "--out-dir " +
                       Quote(folder.string()) + " --out " + Quote(final));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Stream 1 is the audio. The original has PCM, so mp3 can only come from --audio.
  for (const char* rung : {"cut_q4.avi", "cut_q16.avi"})
    EXPECT_EQ(test::ProbeStreamField((folder / rung).string(), 1, "codec_name"), "mp3") << rung;
  EXPECT_EQ(test::ProbeStreamField(final, 1, "codec_name"), "mp3");
  EXPECT_EQ(test::DecodeErrors(final), "");
}

TEST_F(CliLadderFull, WrongUsageExitsWithTwo) {
  for (const std::string& options : {
           Ladder(),                                            // no limit, no target
           Ladder() + " --max-size 50 --low-codec Low-Motion",  // a two-codec option
           Ladder() + " --max-size 50 --oracle-value 3",        // a two-movie choice option
           Ladder() + " --metric ssim --target-psnr 40",        // a target in dB needs PSNR
           " --input " + Quote(Original()) + " --ladder msmpeg4 --max-size 50",    // no quantizers
           " --input " + Quote(Original()) + " --metric psnr-mean --max-size 50",  // two-movie
       }) {
    CliResult r = RunCli("full" + options);
    EXPECT_EQ(r.exitCode, 2) << options << "\n" << r.err;
    // Nothing may reach stdout, where a caller would expect results.
    EXPECT_EQ(r.out, "") << options;
  }
}

}  // namespace
}  // namespace zembrel
