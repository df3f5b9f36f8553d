// `oracle --movie F ... --original O` and `--ladder-of O`: the choice among K
// encodings on the command line, its metrics file, JSON, curve and usage.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>

#include "support/cli_support.h"
#include "support/json_support.h"
#include "support/test_support.h"

namespace zembrel {
namespace {

using test::CliResult;
using test::Json;
using test::Quote;
using test::ReadFileBytes;
using test::RunCli;
using test::TempDir;

// Checks the choice among four encodings of one 60-frame original against figures worked out
// independently, from ffmpeg's own per-frame errors and from the extreme mixes. The original and
// its rungs are encoded once for the suite, while the default metrics file is deleted before each
// test, so a test's first run with that file has to measure and its later runs may reuse the
// result. Most tests go through RunJson for the totals and intervals; those about messages, plain
// output or exit codes call RunCli directly.
constexpr int kQuantizers[] = {2, 4, 8, 31};

class CliLadderOracle : public ::testing::Test {
 protected:
  // The order matters: the paths need dir, and the rungs are encoded from the original.
  static void SetUpTestSuite() {
    dir = new TempDir;
    test::MakeOriginal(Original(), 2.4);
    for (int q : kQuantizers) test::EncodeDiv3(Original(), Rung(q), q);
  }
  static void TearDownTestSuite() { delete dir; }
  // Keeps one test's measurements, or its damaged file, from reaching the next. remove() just
  // returns false when there is no such file.
  void SetUp() override { std::filesystem::remove(MetricsFile()); }

  static std::string Original() { return dir->File("movie.avi"); }
  static std::string Rung(int q) { return dir->File("movie_q" + std::to_string(q) + ".avi"); }
  static std::string MetricsFile() { return dir->File("movie_q2_ladder.metrics"); }
  // The order of the --movie options sets the movie numbers in the results: 0 is q2, 1 is q4, 2 is
  // q8, 3 is q31.
  static std::string Movies() {
    std::string text;
    for (int q : kQuantizers) text += " --movie " + Quote(Rung(q));
    return text + " --original " + Quote(Original());
  }

  // Uses EXPECT instead of ASSERT because gtest's ASSERT macros return without a value, which a
  // function returning Json cannot do. After a failed parse the caller gets a default Json.
  static Json RunJson(const std::string& arguments) {
    CliResult r = RunCli("--quiet oracle --json " + arguments);
    EXPECT_EQ(r.exitCode, 0) << arguments << "\n" << r.err;
    std::optional<Json> json = test::ParseJson(r.out);
    EXPECT_TRUE(json.has_value()) << "not JSON: " << r.out;
    return json.value_or(Json());
  }

  inline static TempDir* dir = nullptr;
};

TEST_F(CliLadderOracle, TheChosenMixKeepsTheLimitAndItsPsnrIsFfmpegs) {
  std::vector<std::vector<double>> squares;
  // Turns ffmpeg's mean error per pixel back into a sum over the 64x48 luma pixels, so that frames
  // from different movies can be added up. squares is indexed by movie number, then by frame.
  for (int q : kQuantizers) {
    squares.emplace_back();
    for (const test::FfmpegLumaFrame& frame : test::FfmpegLumaPsnr(Rung(q), Original()))
      squares.back().push_back(frame.mse * 64 * 48);
  }
  // No mix fits in 1 KByte, so this gives the smallest one, and 100000 KBytes leaves room for the
  // best. Their sizes bracket the limits tried below.
  Json smallest = RunJson(Movies() + " --max-size 1");
  Json largest = RunJson(Movies() + " --max-size 100000");
  double low = smallest["totals"]["estimated_bytes"].Number();
  double high = largest["totals"]["estimated_bytes"].Number();
  ASSERT_LT(low, high);
  for (double share : {0.2, 0.5, 0.8}) {
    // --max-size counts 1000 bytes to the KByte. With low 20000, high 100000 and share 0.5 the
    // limit is 60.
    double limit = (low + (high - low) * share) / 1000;
    Json result = RunJson(Movies() + " --max-size " + std::to_string(limit));
    const Json& totals = result["totals"];
    EXPECT_TRUE(totals["met"].Bool());
    EXPECT_LE(totals["estimated_bytes"].Number(), limit * 1000);
    // The whole movie's PSNR of the mix, from ffmpeg's frames of each chosen movie.
    double total = 0;
    int frames = 0;
    const Json& intervals = result["intervals"];
    for (size_t k = 0; k < intervals.size(); ++k) {
      size_t movie = size_t(intervals[k]["movie"].Int());
      EXPECT_EQ(intervals[k]["file"].String(), Rung(kQuantizers[movie]));
      for (long long f = intervals[k]["start"].Int(); f < intervals[k]["end"].Int(); ++f) {
        total += squares[movie][size_t(f)];
        ++frames;
      }
    }
    EXPECT_EQ(frames, 60);
    // PSNR comes from the summed error of the whole mix, not from an average of frame PSNRs, which
    // would give another number. A mean squared error of 1 would be 10 * log10(65025), about 48.13
    // dB.
    EXPECT_NEAR(totals["psnr"].Number(), 10 * std::log10(255.0 * 255 * frames * 64 * 48 / total),
                0.01);
  }
  // The smallest mix is larger than 1 KByte: taken, and the user told.
  CliResult r = RunCli("--quiet oracle" + Movies() + " --max-size 1");
  // A limit that cannot be met is not a failure: exit code 0, with the warning on stderr.
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.err.find("larger than the size limit"), std::string::npos) << r.err;
}

TEST_F(CliLadderOracle, TheTargetIsReachedAndTheFloorKept) {
  Json best = RunJson(Movies() + " --max-size 100000");
  Json worst = RunJson(Movies() + " --max-size 1");
  // Halfway between the worst and the best mix, so the target can be reached but the smallest mix
  // does not reach it.
  double target = (best["totals"]["psnr"].Number() + worst["totals"]["psnr"].Number()) / 2;
  // Three dB above the lowest value in the smallest mix, so that mix would break the floor.
  double floor = worst["totals"]["min_psnr"].Number() + 3;
  Json result = RunJson(Movies() + " --target-psnr " + std::to_string(target) + " --min-psnr " +
                        std::to_string(floor));
  EXPECT_GE(result["totals"]["psnr"].Number(), target);
  const Json& intervals = result["intervals"];
  for (size_t k = 0; k < intervals.size(); ++k) {
    const Json& values = intervals[k]["values"];
    // The floor can be demanded only where at least one movie reaches it; in an interval where
    // none does, the choice is left unchecked.
    bool someKeeps = false;
    for (size_t m = 0; m < values.size(); ++m)
      someKeeps = someKeeps || values[m]["psnr_min"].Number() >= floor;
    size_t chosen = size_t(intervals[k]["movie"].Int());
    if (someKeeps) {
      EXPECT_GE(values[chosen]["psnr_min"].Number(), floor) << k;
    }
    EXPECT_EQ(intervals[k]["why"]["by"].String(), "quality target");
  }
}

TEST_F(CliLadderOracle, LadderOfFindsTheRungsInQuantizerOrder) {
  CliResult r = RunCli("--quiet oracle --ladder-of " + Quote(Original()) + " --max-size 100000");
  // A plain output row is start, end, movie number and path, separated by tabs.
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // All the finest: one row of movie 0, movie_q2.avi (q2 sorts before q31 and q4 by number).
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "0\t60\t0\t" + Rung(2));
  Json json = RunJson("--ladder-of " + Quote(Original()) + " --max-size 100000");
  ASSERT_EQ(json["movies"].size(), 4u);
  // Sorted as text, 31 would come before 4 and 8; the expected order is 2, 4, 8, 31.
  for (size_t m = 0; m < 4; ++m) EXPECT_EQ(json["movies"][m].String(), Rung(kQuantizers[m]));
}

TEST_F(CliLadderOracle, TheMetricsFileIsTheSameAtEveryThreadCountAndReused) {
  std::vector<uint8_t> first;
  std::string firstOut;
  for (int threads : {1, 2, 8}) {
    // Without this the second and third rounds would read the first round's file, and the
    // comparison would say nothing about their thread counts.
    std::filesystem::remove(MetricsFile());
    CliResult r = RunCli("--quiet oracle" + Movies() + " --max-size 250 --threads " +
                         std::to_string(threads));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<uint8_t> bytes = ReadFileBytes(MetricsFile());
    // The first round, with one thread, becomes the reference for 2 and 8 threads.
    if (first.empty()) {
      first = bytes;
      firstOut = r.out;
    }
    EXPECT_EQ(bytes, first) << threads << " threads";
    EXPECT_EQ(r.out, firstOut) << threads << " threads";
  }
  // Measured once: the next run reads it and says nothing.
  auto written = std::filesystem::last_write_time(MetricsFile());
  CliResult again = RunCli("--quiet oracle" + Movies() + " --max-size 250");
  EXPECT_EQ(again.out, firstOut);
  EXPECT_EQ(again.err, "");
  // An unchanged write time shows the file was read and not written again with equal content.
  EXPECT_EQ(std::filesystem::last_write_time(MetricsFile()), written);
}

TEST_F(CliLadderOracle, ADamagedMetricsFileIsMeasuredAgainAfterTellingTheUserOnce) {
  CliResult r = RunCli("--quiet oracle" + Movies() + " --max-size 250");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::vector<uint8_t> good = ReadFileBytes(MetricsFile());
  std::vector<uint8_t> bytes = good;
  bytes[bytes.size() / 2] ^= 0x10;
  test::WriteFileBytes(MetricsFile(), bytes);
  CliResult again = RunCli("--quiet oracle" + Movies() + " --max-size 250");
  ASSERT_EQ(again.exitCode, 0) << again.err;
  // The whole of stderr is compared, so a second copy of the message would fail here.
  EXPECT_EQ(again.err, "zembrel-cli: The metrics file " + MetricsFile() +
                           " is damaged; the oracle measures the movies again.\n");
  EXPECT_EQ(again.out, r.out);
  // Measuring again gives the same bytes as before the damage, so the file holds nothing that
  // varies from run to run.
  EXPECT_EQ(ReadFileBytes(MetricsFile()), good);
  // Other movies in the same file name: told, measured again.
  CliResult fewer = RunCli("--quiet oracle --movie " + Quote(Rung(2)) + " --movie " +
                           Quote(Rung(8)) + " --original " + Quote(Original()) + " --max-size 250");
  // Both lists start with movie_q2.avi, so this run of two movies looks for the same default
  // metrics file as the run of four and must notice that it does not match.
  EXPECT_NE(fewer.err.find("was measured from other movies"), std::string::npos) << fewer.err;
}

TEST_F(CliLadderOracle, TheCurveRunsFromTheSmallestToTheBestMix) {
  std::string curve = dir->File("ladder_curve.csv");
  CliResult r = RunCli("--quiet oracle" + Movies() + " --max-size 250 --curve " + Quote(curve));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::vector<uint8_t> csv = ReadFileBytes(curve);
  std::istringstream lines(std::string(csv.begin(), csv.end()));
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, "kbytes,psnr");
  double lastSize = 0, lastPsnr = 0;
  int points = 0;
  while (std::getline(lines, line)) {
    double size = std::atof(line.c_str());
    // atof stops at the first character that is no part of a number, so the size needs no cutting.
    // In "12.5,33.1" the comma is at index 4 and the PSNR is read from index 5.
    double psnr = std::atof(line.c_str() + line.find(',') + 1);
    // Both columns must rise strictly: a point that is larger without being better has no place on
    // the curve. Starting from 0 also requires the first point to be positive.
    EXPECT_GT(size, lastSize);
    EXPECT_GT(psnr, lastPsnr);
    lastSize = size;
    lastPsnr = psnr;
    ++points;
  }
  EXPECT_GE(points, 4);
  Json best = RunJson(Movies() + " --max-size 100000");
  // The curve's last point has to be the mix chosen when size is no limit.
  EXPECT_NEAR(lastPsnr, best["totals"]["psnr"].Number(), 1e-3);
}

TEST_F(CliLadderOracle, WrongUsageExitsWithTwo) {
  std::string one = " --movie " + Quote(Rung(2)) + " --original " + Quote(Original());
  for (const std::string& options :
       {Movies(),                                                  // no limit, no target
        one + " --max-size 50",                                    // one movie
        Movies() + " --low " + Quote(Rung(4)) + " --max-size 50",  // mixed with --low
        Movies() + " --fit equal-slope --max-size 50",             // a two-movie option
        Movies() + " --ladder-of " + Quote(Original()) + " --max-size 50",
        Movies() + " --metric ssim --target-psnr 40",  // a target in dB needs PSNR
        Movies() + " --metric vmaf --max-size 50", Movies() + " --max-size 50 --target-psnr 40"}) {
    CliResult r = RunCli("oracle" + options);
    EXPECT_EQ(r.exitCode, 2) << options << "\n" << r.err;
    EXPECT_EQ(r.out, "") << options;
  }
  // The two-movie oracle's usage stays as it was.
  for (const char* options : {" --low a.avi --fast b.avi",
                              " --low a.avi --fast b.avi --original o.avi --metric psnr-mean"}) {
    // These movies do not exist, yet the code is 2 and not 1, so the options are judged before a
    // file is opened.
    CliResult r = RunCli(std::string("oracle") + options);
    EXPECT_EQ(r.exitCode, 2) << options;
  }
}

TEST_F(CliLadderOracle, FailuresExitWithOneNamingWhatFailed) {
  std::string sound = dir->File("sound_only.avi");
  test::Ffmpeg("-f lavfi -i sine=duration=1 -c:a pcm_s16le " + Quote(sound));
  std::string small = dir->File("small.avi");
  // Same codec, tag and 60 frames as a rung; the picture size is what sets it apart, so that is
  // what the error must name.
  test::Ffmpeg(
      "-f lavfi -i testsrc2=size=32x24:rate=25 -frames:v 60 -c:v msmpeg4 -vtag DIV3 -g 12 " +
      Quote(small));
  std::string missing = dir->File("missing.avi");
  struct Case {
    std::string arguments;
    std::string message;
  };
  // Each case pairs a good rung with one bad movie, so the message must name the second.
  const Case cases[] = {
      {" --movie " + Quote(Rung(2)) + " --movie " + Quote(missing), missing},
      {" --movie " + Quote(Rung(2)) + " --movie " + Quote(sound),
       "The movie " + sound + " has no video stream."},
      {" --movie " + Quote(Rung(2)) + " --movie " + Quote(small),
       "The movie " + small + " has pictures of another size or bit depth than the original"},
  };
  for (const Case& c : cases) {
    // A metrics file of its own keeps these runs away from the suite's default one.
    CliResult r = RunCli("--quiet oracle" + c.arguments + " --original " + Quote(Original()) +
                         " --max-size 250 --metrics-file " + Quote(dir->File("f.metrics")));
    EXPECT_EQ(r.exitCode, 1) << c.arguments;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  // The file exists, but no rungs named after it lie beside it.
  CliResult none = RunCli("--quiet oracle --ladder-of " + Quote(sound) + " --max-size 250");
  EXPECT_EQ(none.exitCode, 1);
  EXPECT_NE(none.err.find("No ladder beside " + sound), std::string::npos) << none.err;
}

}  // namespace
}  // namespace zembrel
