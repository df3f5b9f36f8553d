// The oracle's metrics on the command line: the choices of `oracle` and
// `auto`, their JSON and curve, and `quality`, checked against ffmpeg.

#include <gtest/gtest.h>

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
using test::RunCli;

// Measures the picture quality of two encodings of one original and checks how `oracle` and `auto`
// choose by it. The tests share the movies of the base fixture, while SetUp deletes the oracle
// file and its ".metrics" companion so that no test starts from another's measurements. Movies()
// passes that same file to the commands, and Quality() measures a finished movie independently of
// the oracle. Its numbers are first held against ffmpeg's and then serve as the reference for the
// totals, the target mode and the curve.
class CliMetrics : public test::CliMoviesTest {
 protected:
  void SetUp() override {
    std::filesystem::remove(OracleFile());
    std::filesystem::remove(OracleFile() + ".metrics");
  }

  static std::string OracleFile() { return dir->File("metrics_oracle.dat"); }
  static std::string Movies() {
    return "--low " + Quote(movies->low) + " --fast " + Quote(movies->fast) + " --original " +
           Quote(movies->original) + " --oracle-file " + Quote(OracleFile());
  }

  // Uses EXPECT because gtest's ASSERT macros need a function that returns void. After a failure
  // the caller goes on with whatever was parsed, or with a default Json when the output could not
  // be parsed.
  static Json RunJson(const std::string& arguments) {
    CliResult r = RunCli(arguments);
    EXPECT_EQ(r.exitCode, 0) << arguments << "\n" << r.err;
    std::optional<Json> json = test::ParseJson(r.out);
    EXPECT_TRUE(json.has_value()) << "not JSON: " << r.out;
    return json.value_or(Json());
  }

  static Json Quality(const std::string& movie) {
    return RunJson("quality --json --original " + Quote(movies->original) + " " + Quote(movie));
  }
};

// The mean of ffmpeg's per-frame luma PSNR of `movie` against the original.
double FfmpegMeanPsnr(const std::string& movie, const std::string& original) {
  // Both inputs are converted to yuv420p first, so the luma planes are compared in one format.
  // `stats_file=-` puts one line per frame on stdout, and ffmpeg's own messages are dropped so
  // that they cannot mix with those lines.
  test::CommandResult r = test::Run(
      "ffmpeg -nostdin -hide_banner -v error -i " + Quote(movie) + " -i " + Quote(original) +
      " -lavfi \"[0]format=yuv420p[d];[1]format=yuv420p[o];[d][o]psnr=stats_file=-\" -f null - "
      "2>/dev/null");
  std::istringstream lines(r.output);
  std::string line;
  double sum = 0;
  int frames = 0;
  while (std::getline(lines, line)) {
    size_t at = line.find("psnr_y:");
    if (at == std::string::npos) continue;
    // Skips the 7 characters of "psnr_y:"; atof then stops at the blank after the number. For
    // "psnr_y:38.50 psnr_u:..." it adds 38.5.
    sum += std::atof(line.c_str() + at + 7);
    ++frames;
  }
  // This averages the decibel values of the frames, which differs from a PSNR computed from the
  // average error. With no frame parsed the result is 0, which a real measurement will not come
  // near, so a failed ffmpeg run shows up in the comparison.
  return frames ? sum / frames : 0;
}

TEST_F(CliMetrics, QualityAgreesWithFfmpeg) {
  for (const std::string& movie : {movies->low, movies->fast}) {
    Json result = Quality(movie);
    const Json& m = result["movies"][0];
    EXPECT_EQ(m["frames"].Int(), 50);
    EXPECT_NEAR(m["psnr_mean"].Number(), FfmpegMeanPsnr(movie, movies->original), 0.02);
    EXPECT_LE(m["psnr_min"].Number(), m["psnr_mean"].Number());
    EXPECT_GT(m["ssim_mean"].Number(), 0.5);
    EXPECT_EQ(m["bytes"].Int(), int64_t(std::filesystem::file_size(movie)));
  }
}

TEST_F(CliMetrics, JsonHasEveryMeasuredValueTheChoiceWhyAndTheTotals) {
  Json result = RunJson("oracle --json --comparison 0 --metric psnr " + Movies());
  EXPECT_EQ(result["metric"].String(), "psnr");
  const Json& intervals = result["intervals"];
  // Key frames every 12 frames split the 50 frames at 12, 24, 36 and 48, which leaves a last
  // interval of only 2 frames.
  ASSERT_EQ(intervals.size(), 5u);
  for (size_t k = 0; k < intervals.size(); ++k) {
    const Json& i = intervals[k];
    EXPECT_EQ(i["frames"].Int(), i["end"].Int() - i["start"].Int());
    for (const char* side : {"low", "fast"}) {
      EXPECT_GT(i[side]["bytes"].Int(), 0);
      EXPECT_GT(i[side]["sad"].Number(), 0);
      EXPECT_GT(i[side]["psnr_mean"].Number(), 20);
      EXPECT_LE(i[side]["psnr_min"].Number(), i[side]["psnr_mean"].Number());
      EXPECT_GT(i[side]["ssim_mean"].Number(), 0.5);
    }
    // LOW is the fine encoding: better by PSNR, so the ratio keeps it.
    EXPECT_GT(i["low"]["psnr_mean"].Number(), i["fast"]["psnr_mean"].Number());
    EXPECT_EQ(i["why"]["by"].String(), "ratio");
    EXPECT_LT(i["why"]["ratio"].Number(), 5);
    EXPECT_EQ(i["choice"].String(), "low");
  }
  // Every interval LOW: the totals are LOW's own.
  Json low = Quality(movies->low);
  // The total has to weigh the intervals by their frames to agree this closely: a plain average of
  // the five means would count the 2-frame interval as much as a 12-frame one.
  EXPECT_NEAR(result["totals"]["mean_psnr"].Number(), low["movies"][0]["psnr_mean"].Number(), 1e-9);
  EXPECT_NEAR(result["totals"]["min_psnr"].Number(), low["movies"][0]["psnr_min"].Number(), 1e-9);
  EXPECT_GT(result["totals"]["estimated_bytes"].Int(), 0);
}

TEST_F(CliMetrics, TheTargetModesFinalReachesTheTargetAsQualityMeasuresIt) {
  double low = Quality(movies->low)["movies"][0]["psnr_mean"].Number();
  double fast = Quality(movies->fast)["movies"][0]["psnr_mean"].Number();
  // The gap of more than 1 dB keeps the halfway target at least 0.5 dB from either movie. FAST
  // alone then misses it and LOW alone exceeds it, so a mix is worth finding.
  ASSERT_GT(low, fast + 1);
  double target = (low + fast) / 2;
  std::string out = dir->File("target_final.avi");
  CliResult r = RunCli("--quiet auto --json --target-psnr " + std::to_string(target) + " " +
                       Movies() + " --out " + Quote(out));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Copies the element, since the document returned by Quality() is destroyed at the end of this
  // statement.
  Json final = Quality(out)["movies"][0];
  EXPECT_EQ(final["frames"].Int(), 50);
  EXPECT_GE(final["psnr_mean"].Number(), target);
  // Reaching the target by taking LOW throughout would pass the check above; the smaller size
  // shows that FAST frames were used as well.
  EXPECT_LT(final["bytes"].Int(), int64_t(std::filesystem::file_size(movies->low)));
  // Only the first line of the output is parsed as JSON. Without a line break, find() gives npos
  // and substr() takes the whole text.
  std::optional<Json> json = test::ParseJson(r.out.substr(0, r.out.find('\n')));
  ASSERT_TRUE(json.has_value());
  // The total announced before writing must match what is measured on the written file.
  EXPECT_NEAR((*json)["totals"]["mean_psnr"].Number(), final["psnr_mean"].Number(), 1e-6);
  EXPECT_EQ(test::DecodeErrors(out), "");
}

TEST_F(CliMetrics, TheCurveRunsFromTheSmallestToTheBestMix) {
  std::string curve = dir->File("curve.csv");
  CliResult r = RunCli("--quiet oracle --curve " + Quote(curve) + " " + Movies());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::istringstream lines(test::Run("cat " + Quote(curve)).output);
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, "kbytes,mean_psnr");
  double lastSize = 0, lastPsnr = 0;
  int points = 0;
  while (std::getline(lines, line)) {
    double size = std::atof(line.c_str());
    double psnr = std::atof(line.c_str() + line.find(',') + 1);
    // Strict growth in both columns means that no point is a duplicate and none costs more bytes
    // without a gain in quality.
    EXPECT_GT(size, lastSize);
    EXPECT_GT(psnr, lastPsnr);
    lastSize = size;
    lastPsnr = psnr;
    ++points;
  }
  // The loop's checks pass trivially on a curve without points, so the count is checked too.
  EXPECT_GE(points, 2);
  // The last point is the best mix, which for these movies is LOW from start to end.
  EXPECT_NEAR(lastPsnr, Quality(movies->low)["movies"][0]["psnr_mean"].Number(), 1e-3);
}

TEST_F(CliMetrics, WrongChoicesAreUsageErrors) {
  // Covers an unknown metric, an unknown fit, a minimum without a target, two goals at once and a
  // value that is no number. Exit code 2 marks a wrong command line, as opposed to 1 for a run
  // that fails.
  for (const char* options : {"--metric vmaf", "--fit greedy", "--min-psnr 30",
                              "--target-psnr 40 --max-size 100", "--target-psnr x"}) {
    CliResult r = RunCli("oracle " + std::string(options) + " " + Movies());
    EXPECT_EQ(r.exitCode, 2) << options;
  }
  CliResult r = RunCli("quality --original " + Quote(movies->original));
  EXPECT_EQ(r.exitCode, 2);
}

TEST_F(CliMetrics, QualityOfAMovieOfAnotherSizeFails) {
  std::string other = dir->File("other_size.avi");
  test::Ffmpeg("-f lavfi -i testsrc2=size=32x24:rate=25 -frames:v 5 -c:v rawvideo -pix_fmt bgr24 " +
               Quote(other));
  // The command line itself is valid here, so the mismatch found in the files gives exit code 1
  // and not 2.
  CliResult r = RunCli("quality --original " + Quote(movies->original) + " " + Quote(other));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("is 32x24, the original 64x48"), std::string::npos) << r.err;
}

TEST_F(CliMetrics, TheProjectKeepsTheChoices) {
  std::string project = dir->File("choices.ini");
  CliResult r = RunCli("--quiet oracle --metric ssim --fit equal-slope --max-size 100 " + Movies() +
                       " --save-project " + Quote(project));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::string text = test::Run("cat " + Quote(project)).output;
  EXPECT_NE(text.find("[Oracle Choices]"), std::string::npos) << text;
  EXPECT_NE(text.find("Metric=ssim"), std::string::npos) << text;
  EXPECT_NE(text.find("Fit=equal-slope"), std::string::npos) << text;
}

}  // namespace
}  // namespace zembrel
