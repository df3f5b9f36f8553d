// Progress a script can read (--progress=json), and what Ctrl-C leaves the
// user: the line taken away and the outputs that are whole named.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "support/cli_support.h"
#include "support/json_support.h"
#include "support/test_support.h"

namespace zembrel {
namespace {

using test::Quote;

class CliProgress : public ::testing::Test {
 protected:
  void SetUp() override {
    original = dir.File("movie.avi");
    test::Ffmpeg("-f lavfi -i testsrc2=size=320x240:rate=25 -t 12 -c:v rawvideo -pix_fmt bgr24 " +
                 Quote(original));
  }
  test::TempDir dir;
  std::string original;
};

TEST_F(CliProgress, JsonProgressIsOneObjectALineOnStderr) {
  test::CliResult r = test::RunCli("--progress=json full --threads 1 --input " + Quote(original));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::istringstream lines(r.err);
  std::string line;
  int objects = 0;
  std::set<std::string> jobs;
  while (std::getline(lines, line)) {
    if (line.rfind("zembrel-cli: ", 0) == 0) continue;  // a message
    std::optional<test::Json> json = test::ParseJson(line);
    ASSERT_TRUE(json) << line;
    EXPECT_EQ((*json)["format_version"].Int(), 1);
    EXPECT_TRUE((*json)["job"].IsString()) << line;
    EXPECT_TRUE((*json)["percent"].IsNumber()) << line;
    EXPECT_GE((*json)["percent"].Number(), 0);
    EXPECT_LE((*json)["percent"].Number(), 100);
    EXPECT_TRUE((*json)["frame"].IsNumber() || (*json)["frame"].IsNull()) << line;
    EXPECT_TRUE((*json)["elapsed"].IsNumber()) << line;
    EXPECT_TRUE((*json)["left"].IsNumber() || (*json)["left"].IsNull()) << line;
    jobs.insert((*json)["job"].String().substr(0, 8));
    ++objects;
  }
  EXPECT_GT(objects, 2);
  EXPECT_TRUE(jobs.count("Creating")) << "the compression reports its frames";
}

// Ctrl-C as a terminal sends it, to the command's own process group; stderr
// is a file here, so no progress line is drawn to take away.
struct StopCase {
  const char* when;  // the stderr text that sends Ctrl-C once it shows
  const char* notice;
};

class CliStop : public CliProgress, public ::testing::WithParamInterface<StopCase> {};

TEST_P(CliStop, CtrlCSaysWhatWasKept) {
  std::string err = dir.File("err.txt");
  std::string command = Quote(test::CliBinary()) + " --progress=json full --threads 1 --input " +
                        Quote(original) + " 2>" + Quote(err);
  std::string script = "set -m; " + command + " & pid=$!; until grep -q " + Quote(GetParam().when) +
                       " " + Quote(err) +
                       " 2>/dev/null; do sleep 0.01; done; kill -INT $pid; wait $pid; echo $?";
  test::CommandResult r = test::Run("bash -c " + Quote(script));
  EXPECT_EQ(r.output.substr(r.output.size() - 4), "130\n") << r.output;
  std::vector<uint8_t> bytes = test::ReadFileBytes(err);
  std::string text(bytes.begin(), bytes.end());
  // "LOW" and "FAST" stand for the two movies' names.
  std::string want = GetParam().notice;
  for (auto [word, name] : {std::pair{"LOW", "movie_low.avi"}, {"FAST", "movie_fast.avi"}}) {
    if (size_t at = want.find(word); at != std::string::npos)
      want.replace(at, std::strlen(word), dir.File(name));
  }
  EXPECT_NE(text.find("zembrel-cli: Stopped: " + want + "\n"), std::string::npos) << text;
  EXPECT_FALSE(std::filesystem::exists(dir.File("movie_final.avi")));
}

// On a terminal the progress line is taken away before the notice.
TEST_F(CliProgress, OnATerminalCtrlCTakesTheProgressLineAway) {
  std::string command = Quote(test::CliBinary()) + " full --threads 1 --input " + Quote(original);
  std::string inner = "set -m; " + command + " & pid=$!; sleep 0.3; kill -INT $pid; wait $pid";
  test::CommandResult r =
      test::Run("script -qfec " + Quote("bash -c " + Quote(inner)) + " /dev/null");
  EXPECT_NE(r.output.find("\r\x1b[Kzembrel-cli: Stopped: "), std::string::npos) << r.output;
  EXPECT_NE(r.output.find(" elapsed, "), std::string::npos) << "a progress line was drawn";
}

INSTANTIATE_TEST_SUITE_P(
    Stages, CliStop,
    ::testing::Values(StopCase{"Creating", "nothing was written"},
                      StopCase{"Oracle",
                               "LOW and FAST are written whole; nothing else was written"}));

}  // namespace
}  // namespace zembrel
