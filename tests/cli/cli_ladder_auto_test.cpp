// `auto --movie F ... --original O --out OUT.avi` and `auto --ladder-of O`:
// the ladder's choice written as the final AVI, its project, and the mix
// refusal before anything is measured.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>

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

// Runs `auto` on a ladder, four DIV3 movies made from one original at these quantizers, and
// follows the choice from the JSON result to the written AVI. The fixture encodes the ladder once
// for the whole suite and the tests share its folder, so they write under names of their own and
// must leave the original and the rungs as they are. Later tests cover refusals, which exit with
// 1, and wrong usage, which exits with 2.
constexpr int kQuantizers[] = {2, 4, 8, 31};

class CliLadderAuto : public ::testing::Test {
 protected:
  // Runs once, before the first test. `dir` has to be set first, because Original and Rung build
  // their paths from it.
  static void SetUpTestSuite() {
    dir = new TempDir;
    test::MakeOriginal(Original(), 2.4);
    for (int q : kQuantizers) test::EncodeDiv3(Original(), Rung(q), q);
  }
  static void TearDownTestSuite() { delete dir; }

  static std::string Original() { return dir->File("movie.avi"); }
  // The form of this name matters to --ladder-of, which is given the original alone and has to
  // find these files beside it.
  static std::string Rung(int q) { return dir->File("movie_q" + std::to_string(q) + ".avi"); }
  static std::string Movies() {
    std::string text;
    // The position is the movie's number in the result: 0 is quantizer 2 and 3 is quantizer 31.
    for (int q : kQuantizers) text += " --movie " + Quote(Rung(q));
    return text + " --original " + Quote(Original());
  }

  static Json RunJson(const std::string& arguments) {
    CliResult r = RunCli("--quiet " + arguments + " --json");
    EXPECT_EQ(r.exitCode, 0) << arguments << "\n" << r.err;
    std::optional<Json> json = test::ParseJson(r.out);
    EXPECT_TRUE(json.has_value()) << "not JSON: " << r.out;
    return json.value_or(Json());
  }

  // The whole movie's luma PSNR of `movie` against the original, by ffmpeg.
  static double FfmpegPsnr(const std::string& movie) {
    double squares = 0;
    int frames = 0;
    for (const test::FfmpegLumaFrame& frame : test::FfmpegLumaPsnr(movie, Original())) {
      squares += frame.mse;
      ++frames;
    }
    // Errors are averaged before the logarithm, which is not the mean of the frames' own PSNR
    // values. Two frames with errors 10 and 30 give 10 * log10(255 * 255 * 2 / 40), about 35.1 dB.
    // Identical pictures would divide by zero and give infinity.
    return 10 * std::log10(255.0 * 255 * frames / squares);
  }

  inline static TempDir* dir = nullptr;
};

TEST_F(CliLadderAuto, TheFinalIsTheChosenMoviesFramesWithinTheLimitAndThePredictedPsnr) {
  std::vector<std::vector<std::string>> md5s;
  for (int q : kQuantizers) md5s.push_back(test::FrameMd5s(Rung(q)));
  // The ends of the ladder's range, from limits of 1000 bytes and 100 million bytes; the limits
  // under test are placed between them.
  Json smallest = RunJson("oracle" + Movies() + " --max-size 1");
  Json largest = RunJson("oracle" + Movies() + " --max-size 100000");
  double low = smallest["totals"]["estimated_bytes"].Number();
  double high = largest["totals"]["estimated_bytes"].Number();
  for (double share : {0.3, 0.7}) {
    // With estimates of 200000 and 1000000 bytes, a share of 0.3 gives 440000 bytes, passed as 440
    // because the option counts in thousands.
    double kbytes = (low + (high - low) * share) / 1000;
    std::string final = dir->File("final_" + std::to_string(int(share * 10)) + ".avi");
    Json result = RunJson("auto" + Movies() + " --max-size " + std::to_string(kbytes) + " --out " +
                          Quote(final));
    EXPECT_EQ(test::DecodeErrors(final), "");
    std::vector<std::string> finalMd5s = test::FrameMd5s(final);
    ASSERT_EQ(finalMd5s.size(), 60u);
    const Json& intervals = result["intervals"];
    std::set<long long> moviesUsed;
    for (size_t k = 0; k < intervals.size(); ++k) {
      size_t movie = size_t(intervals[k]["movie"].Int());
      moviesUsed.insert(intervals[k]["movie"].Int());
      // `end` is the first frame after the interval. The movie number indexes `md5s`, which was
      // filled in the order of the --movie options.
      for (long long f = intervals[k]["start"].Int(); f < intervals[k]["end"].Int(); ++f)
        EXPECT_EQ(finalMd5s[size_t(f)], md5s[movie][size_t(f)]) << "frame " << f;
    }
    EXPECT_GE(moviesUsed.size(), 2u) << "a mix, not one rung";
    // The estimate is of the stored frames and audio; the file adds its headers and index.
    double size = double(std::filesystem::file_size(final));
    // The limit binds this estimate, not the file, which may come out larger by up to 8000 bytes.
    double estimate = result["totals"]["estimated_bytes"].Number();
    EXPECT_LE(estimate, kbytes * 1000);
    EXPECT_GE(size, estimate);
    EXPECT_LE(size, estimate + 8000);
    EXPECT_NEAR(FfmpegPsnr(final), result["totals"]["psnr"].Number(), 0.05);
  }
}

TEST_F(CliLadderAuto, ItsProjectWritesTheSameFinalAgain) {
  std::string final = dir->File("saved_final.avi");
  std::string project = dir->File("saved.ini");
  CliResult r = RunCli("--quiet auto" + Movies() + " --max-size 60 --out " + Quote(final) +
                       " --save-project " + Quote(project));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::string again = dir->File("again.avi");
  CliResult write = RunCli("--quiet write --project " + Quote(project) + " --out " + Quote(again));
  ASSERT_EQ(write.exitCode, 0) << write.err;
  EXPECT_EQ(test::ReadFileBytes(again), test::ReadFileBytes(final));
  // The oracle saves the same project.
  std::string oracleProject = dir->File("oracle.ini");
  CliResult oracle =
      RunCli("--quiet oracle" + Movies() + " --max-size 60 --save-project " + Quote(oracleProject));
  ASSERT_EQ(oracle.exitCode, 0) << oracle.err;
  // The oracle was given no output name, so equal bytes also mean that the project does not record
  // where `auto` wrote its final.
  EXPECT_EQ(test::ReadFileBytes(oracleProject), test::ReadFileBytes(project));
}

TEST_F(CliLadderAuto, LadderOfTakesTheRungsBesideTheOriginal) {
  std::string final = dir->File("ladder_of_final.avi");
  std::string byMovies = dir->File("by_movies_final.avi");
  // Finals of other tests, such as final_3.avi, may lie in the same folder and must not be taken
  // for rungs.
  ASSERT_EQ(RunCli("--quiet auto --ladder-of " + Quote(Original()) + " --max-size 60 --out " +
                   Quote(final))
                .exitCode,
            0);
  ASSERT_EQ(RunCli("--quiet auto" + Movies() + " --max-size 60 --out " + Quote(byMovies)).exitCode,
            0);
  EXPECT_EQ(test::ReadFileBytes(final), test::ReadFileBytes(byMovies));
}

TEST_F(CliLadderAuto, MoviesThatCannotBeMixedAreRefusedBeforeMeasuring) {
  std::string mjpeg = dir->File("mjpeg.avi");
  test::Ffmpeg("-i " + Quote(Original()) + " -c:v mjpeg -g 12 -c:a copy " + Quote(mjpeg));
  std::string final = dir->File("refused.avi");
  std::string metrics = dir->File("refused.metrics");
  CliResult r = RunCli("--quiet auto --movie " + Quote(Rung(2)) + " --movie " + Quote(mjpeg) +
                       " --original " + Quote(Original()) + " --max-size 60 --out " + Quote(final) +
                       " --metrics-file " + Quote(metrics));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find(mjpeg), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(std::filesystem::exists(final));
  // An absent metrics file shows that the refusal came before any measuring.
  EXPECT_FALSE(std::filesystem::exists(metrics));
}

TEST_F(CliLadderAuto, AFinalOverAMovieOfTheLadderIsRefusedAndTheMovieKept) {
  // Read beforehand, because a refusal that came after opening the output could already have
  // emptied the movie.
  std::vector<uint8_t> rung = test::ReadFileBytes(Rung(4));
  CliResult r = RunCli("--quiet auto" + Movies() + " --max-size 60 --out " + Quote(Rung(4)));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find(Rung(4)), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(test::ReadFileBytes(Rung(4)), rung);
}

TEST_F(CliLadderAuto, WrongUsageExitsWithTwo) {
  std::string out = " --out " + Quote(dir->File("never.avi"));
  // These command lines are incomplete or contradictory in themselves, whereas the refusals above
  // have valid options and unsuitable files.
  for (const std::string& options : {
           Movies() + out,  // no limit, no target
           " --movie " + Quote(Rung(2)) + " --original " + Quote(Original()) + " --max-size 50" +
               out,                                              // one movie
           Movies() + " --max-size 50",                          // no --out
           Movies() + " --fit equal-slope --max-size 50" + out,  // a two-movie option
       }) {
    CliResult r = RunCli("auto" + options);
    EXPECT_EQ(r.exitCode, 2) << options << "\n" << r.err;
    EXPECT_EQ(r.out, "") << options;
  }
  EXPECT_FALSE(std::filesystem::exists(dir->File("never.avi")));
}

}  // namespace
}  // namespace zembrel
