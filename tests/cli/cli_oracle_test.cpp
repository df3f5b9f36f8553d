// `oracle`, `write` and `auto` on a LOW movie of fine quality and a FAST movie
// of coarse quality, both DIV3 with key frames every 12 frames: the encoding
// list, its JSON, the oracle file, the project file and the final AVI.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "oracle/job_threads.h"
#include "support/cli_support.h"
#include "support/json_support.h"
#include "support/test_support.h"

namespace zembrel {
namespace {

using test::CliResult;
using test::Json;
using test::Quote;
using test::RunCli;

using Rows = std::vector<std::vector<std::string>>;

// One parsed text listing. finalSize stays empty when the output has no size line, so a search for
// " KBytes" in it then fails.
struct ListOutput {
  Rows rows;
  std::string finalSize;  // what follows "Final AVI Size: "
};

// Takes the text output apart line by line: the size line fills finalSize, and every other line
// becomes a row of its tab-separated cells. Nothing is rejected here, so a stray message shows up
// as a row with the wrong number of cells and is left for the tests to notice.
ListOutput ParseList(const std::string& out) {
  ListOutput list;
  std::istringstream lines(out);
  std::string line;
  const std::string sizePrefix = "Final AVI Size: ";
  while (std::getline(lines, line)) {
    // rfind with position 0 can only match at the start of the line, which makes it a prefix test.
    if (line.rfind(sizePrefix, 0) == 0) {
      list.finalSize = line.substr(sizePrefix.size());
      continue;
    }
    std::vector<std::string> cells;
    std::istringstream parts(line);
    std::string cell;
    while (std::getline(parts, cell, '\t')) cells.push_back(cell);
    list.rows.push_back(cells);
  }
  return list;
}

// Runs the command line on movies that the tests share through the static `dir` and `movies`.
// Files written to `dir` can therefore outlive a test, which is why the tests pick different file
// names and the default oracle file is removed after each one.
class CliOracle : public test::CliMoviesTest {
 protected:
  // An oracle file left behind would be reused by the next test, which would then not measure for
  // itself. Removing a file that does not exist is no error.
  void TearDown() override { std::filesystem::remove(DefaultOracleFile()); }

  // Where a run without --oracle-file puts its measurements: beside the LOW movie and named after
  // it.
  static std::string DefaultOracleFile() { return dir->File("low_oracle.dat"); }

  static std::string Movies() {
    return "--low " + Quote(movies->low) + " --fast " + Quote(movies->fast) + " --original " +
           Quote(movies->original);
  }

  // Runs `oracle` on the shared movies and expects success. The check is an EXPECT because ASSERT
  // macros cannot be used in a function that returns a value, so callers get the result even after
  // a failure. Runs that are meant to fail must call RunCli directly.
  static CliResult Oracle(const std::string& extra) {
    CliResult r = RunCli("oracle " + Movies() + " " + extra);
    EXPECT_EQ(r.exitCode, 0) << extra << "\n" << r.err;
    return r;
  }

  // If the output does not parse, the test is marked as failed and an empty Json is returned, so
  // the caller still has a value to work with.
  static Json OracleJson(const std::string& extra) {
    CliResult r = Oracle("--json " + extra);
    std::optional<Json> json = test::ParseJson(r.out);
    EXPECT_TRUE(json.has_value()) << "not JSON: " << r.out;
    return json.value_or(Json());
  }

  // Options whose size limit lies halfway between all LOW and all FAST, so
  // that the list takes from both movies.
  static std::string MixingOptions() {
    // This run without a size limit also leaves the default oracle file, which later runs in the
    // same test find in place. Only the byte counts matter here, not the choices.
    Json all = OracleJson("--comparison 0");
    double lowTotal = 0, fastTotal = 0;
    // Audio is added to both totals because it is in the final movie whichever video is taken. The
    // midpoint then holds it exactly once.
    for (const Json& i : all["intervals"].Items()) {
      lowTotal += i["low_video_bytes"].Number() + i["audio_bytes"].Number();
      fastTotal += i["fast_video_bytes"].Number() + i["audio_bytes"].Number();
    }
    // The limit is given in KBytes of 1000 bytes: totals of 400000 and 200000 bytes give
    // 300.000000. It must stay the last option, since a test reads it back from behind the last
    // space.
    return "--comparison 0 --max-size " + std::to_string((lowTotal + fastTotal) / 2 / 1000);
  }

  // Sums the packet sizes of stream 0, the video, so container overhead and audio are not counted.
  static int64_t VideoBytes(const std::string& path) {
    int64_t bytes = 0;
    for (const test::ProbePacket& p : test::ProbePackets(path, 0)) bytes += p.size;
    return bytes;
  }
};

TEST_F(CliOracle, RowsCoverTheMovieFromKeyFrameToKeyFrame) {
  struct Case {
    std::string options;
    std::string encoding;  // of every row
  };
  // LOW is closer to the original everywhere: a bias for LOW keeps it, a bias
  // of -100 % takes FAST everywhere, and a limit of 0 KBytes takes the smaller.
  const Case cases[] = {
      {"--comparison 0", "Low Encoding"},
      {"--comparison 0 --oracle-value -100", "Fast Encoding"},
      {"--comparison 0 --max-size 0", "Fast Encoding"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    // Each case starts without stored measurements, so none depends on the case before it.
    std::filesystem::remove(DefaultOracleFile());
    ListOutput list = ParseList(Oracle(c.options).out);
    ASSERT_FALSE(list.rows.empty());
    // Each row must start where the previous one ended, as the end frame is exclusive. Together
    // with the final check against 50 this proves that the rows have no gap and no overlap.
    int expectedStart = 0;
    for (const auto& row : list.rows) {
      ASSERT_EQ(row.size(), 6u);
      EXPECT_EQ(std::stoi(row[0]), expectedStart);
      EXPECT_EQ(row[0].size(), 2u) << "zero-padded to the digits of 50 frames";
      EXPECT_EQ(std::stoi(row[0]) % 12, 0) << "rows start at key frames";
      EXPECT_EQ(row[3], c.encoding);
      EXPECT_NE(row[4].find(" KBytes"), std::string::npos);
      expectedStart = std::stoi(row[1]);
    }
    EXPECT_EQ(expectedStart, 50);
    EXPECT_EQ(list.rows.size(), 1u) << "equal decisions make one row";
    // 50 frames at 25 frames per second last two seconds. The row can only show the whole span
    // because it is the only one.
    EXPECT_EQ(list.rows[0][2], "00:00:00,000 - 00:00:02,000");
    EXPECT_NE(list.finalSize.find(" KBytes"), std::string::npos);
  }
}

TEST_F(CliOracle, JsonHasTheIntervalsAndTheRows) {
  Json result = OracleJson("--comparison 0");
  const Json& intervals = result["intervals"];
  ASSERT_EQ(intervals.size(), 5u);
  // Six bounds enclose five intervals. The last one has just 2 frames, 48 and 49, because the
  // movie ends before the next multiple of 12.
  const int bounds[] = {0, 12, 24, 36, 48, 50};
  int64_t low = 0, fast = 0, audio = 0;
  for (size_t k = 0; k < intervals.size(); ++k) {
    const Json& interval = intervals[k];
    EXPECT_EQ(interval["start"].Int(), bounds[k]);
    EXPECT_EQ(interval["end"].Int(), bounds[k + 1]);
    // A lower quality value means closer to the original, so LOW has to win every interval here.
    EXPECT_LT(interval["quality_low"].Number(), interval["quality_fast"].Number());
    EXPECT_EQ(interval["choice"].String(), "low");
    EXPECT_FALSE(interval["settled"].Bool());
    low += interval["low_video_bytes"].Int();
    fast += interval["fast_video_bytes"].Int();
    audio += interval["audio_bytes"].Int();
  }
  // The interval sums must equal the packets of the whole stream, which shows that no frame is
  // left out or counted twice at the interval borders.
  EXPECT_EQ(low, VideoBytes(movies->low));
  EXPECT_EQ(fast, VideoBytes(movies->fast));
  // Two seconds of audio at 44100 bytes per second.
  EXPECT_EQ(audio, 88200);
  ASSERT_EQ(result["rows"].size(), 1u);
  EXPECT_EQ(result["rows"][0]["start_frame"].String(), "00");
  EXPECT_EQ(result["rows"][0]["end_frame"].String(), "50");
  EXPECT_EQ(result["rows"][0]["encoding"].String(), "Low Encoding");
  // The text listing comes from a second run with the same options, so both output forms must
  // state the same size.
  EXPECT_EQ(result["final_size"].String(), ParseList(Oracle("--comparison 0").out).finalSize);
}

TEST_F(CliOracle, ASizeLimitSwitchesTheClosestIntervalsToTheSmallerMovie) {
  std::string options = MixingOptions();
  // Takes the number behind the last space, which is the value of --max-size.
  double limit = std::stod(options.substr(options.rfind(' ') + 1));
  Json limited = OracleJson(options);
  int fastCount = 0;
  double size = 0;
  for (const Json& i : limited["intervals"].Items()) {
    bool isFast = i["choice"].String() == "fast";
    fastCount += isFast;
    // Recomputes the final size from the chosen movie of each interval instead of relying on the
    // size the program reports.
    size += i[isFast ? "fast_video_bytes" : "low_video_bytes"].Number() + i["audio_bytes"].Number();
  }
  // With the limit halfway between all LOW and all FAST, neither movie alone may fill the list: 1
  // to 4 of the 5 intervals must be FAST.
  EXPECT_GT(fastCount, 0);
  EXPECT_LT(fastCount, 5);
  EXPECT_LE(size / 1000, limit);
  // Rows join neighbours with equal decisions, so a mixed choice needs at least two of them.
  EXPECT_GT(limited["rows"].size(), 1u);
}

TEST_F(CliOracle, TheOracleFileIsWrittenOnceAndReusedWithOtherValues) {
  // The space in the name also checks that a quoted path arrives whole.
  std::string named = dir->File("named oracle.dat");
  Json first = OracleJson("--oracle-file " + Quote(named));
  EXPECT_FALSE(std::filesystem::exists(DefaultOracleFile()));
  std::vector<uint8_t> bytes = test::ReadFileBytes(named);
  // One interval takes two doubles, 16 bytes; written twice that is 32, so 5 intervals make 160
  // bytes.
  EXPECT_EQ(bytes.size(), 32u * 5) << "5 pairs of doubles, written twice";

  // The stored measurements stay as they are while the choice turns to FAST: the decision is made
  // anew in each run from the values given, and is not part of the file.
  Json again = OracleJson("--oracle-file " + Quote(named) + " --oracle-value -100 --comparison 0");
  EXPECT_EQ(test::ReadFileBytes(named), bytes);
  for (size_t k = 0; k < 5; ++k) {
    EXPECT_EQ(again["intervals"][k]["quality_low"].Number(),
              first["intervals"][k]["quality_low"].Number());
    EXPECT_EQ(again["intervals"][k]["choice"].String(), "fast");
  }

  Oracle("");
  EXPECT_EQ(test::ReadFileBytes(DefaultOracleFile()).size(), 32u * 5)
      << "named after the LOW movie when none is given";
}

// --threads sets how many threads measure; what they measure is the same.
TEST_F(CliOracle, EveryThreadCountWritesTheSameOracleFileAndRows) {
  // Every thread count gets a file of its own. With a shared one, later runs could read the first
  // result and the comparison would prove nothing.
  std::string one = dir->File("one thread.dat");
  CliResult reference = Oracle("--threads 1 --comparison 0 --oracle-file " + Quote(one));
  for (const char* threads : {"2", "5", "100000"}) {
    std::string many = dir->File(std::string(threads) + " threads.dat");
    CliResult r = Oracle(std::string("--threads ") + threads + " --comparison 0 --oracle-file " +
                         Quote(many));
    EXPECT_EQ(r.out, reference.out) << threads;
    EXPECT_EQ(test::ReadFileBytes(many), test::ReadFileBytes(one)) << threads;
    // More than a few threads a core are lowered, and the user is told.
    bool lowered = std::string(threads) == "100000";
    // The test asks MaxJobThreads() on the same machine as the program it runs, so the expected
    // number fits any core count.
    bool told = r.err.find("--threads 100000 lowered to " + std::to_string(MaxJobThreads()) +
                           ", 2 for each of the ") != std::string::npos;
    // Comparing the two flags checks both directions: the notice has to appear for 100000 and must
    // not appear for 2 or 5.
    EXPECT_EQ(told, lowered) << r.err;
  }
}

TEST_F(CliOracle, SavedProjectWritesTheSameFinalAviAsAuto) {
  std::string options = MixingOptions();
  std::string project = dir->File("project.ini");
  ListOutput list = ParseList(Oracle(options + " --save-project " + Quote(project)).out);

  std::string written = dir->File("written.avi");
  // `write` gets no movies and no options of the decision; everything it needs has to come from
  // the project file.
  CliResult write = RunCli("write --project " + Quote(project) + " --out " + Quote(written));
  ASSERT_EQ(write.exitCode, 0) << write.err;
  EXPECT_TRUE(write.out.empty()) << write.out;

  std::string automatic = dir->File("automatic.avi");
  CliResult autoRun = RunCli("auto " + Movies() + " " + options + " --out " + Quote(automatic));
  ASSERT_EQ(autoRun.exitCode, 0) << autoRun.err;
  EXPECT_EQ(ParseList(autoRun.out).rows, list.rows);
  // With a single row the result would come from one movie only, and the switch between movies
  // would go untested.
  EXPECT_GT(list.rows.size(), 1u) << "both movies take part";

  std::vector<uint8_t> a = test::ReadFileBytes(written);
  // Two empty files would compare equal, so the comparison below needs this check first.
  ASSERT_FALSE(a.empty());
  // Compared inside EXPECT_TRUE so that a difference does not print the bytes of both movies.
  EXPECT_TRUE(a == test::ReadFileBytes(automatic)) << "the two final AVIs differ";
  EXPECT_EQ(test::DecodeErrors(written), "");
}

TEST_F(CliOracle, ProjectFileHoldsTheMoviesTheValuesAndTheRows) {
  std::string project = dir->File("keys.ini");
  Oracle("--oracle-value 2.5 --save-project " + Quote(project));
  std::vector<uint8_t> bytes = test::ReadFileBytes(project);
  std::string text(bytes.begin(), bytes.end());
  // Lines end in CR LF and numbers have six decimals, so 2.5 is stored as 2.500000. Comparison
  // Value was not given and shows its default. For EndFrame0 and Codec0 only the key is expected,
  // because their values depend on the measurement.
  const std::vector<std::string> lines = {"[Slider]\r\n",
                                          "Value=0\r\n",
                                          "[Movie Settings]\r\n",
                                          "Low-File=" + movies->low + "\r\n",
                                          "Fast-File=" + movies->fast + "\r\n",
                                          "Original-File=" + movies->original + "\r\n",
                                          "Oracle Value=2.500000\r\n",
                                          "Comparison Value=1.000000\r\n",
                                          "StartFrame0=00\r\n",
                                          "EndFrame0=",
                                          "Codec0="};
  for (const std::string& line : lines) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "\nin\n" << text;
  }
}

TEST_F(CliOracle, FinalAviCopiesTheRowsFramesAsStored) {
  std::string out = dir->File("final.avi");
  CliResult r = RunCli("auto " + Movies() + " " + MixingOptions() + " --out " + Quote(out));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  ListOutput list = ParseList(r.out);
  ASSERT_GT(list.rows.size(), 1u) << "both movies take part";
  std::vector<test::ProbePacket> low = test::ProbePackets(movies->low, 0);
  std::vector<test::ProbePacket> fast = test::ProbePackets(movies->fast, 0);
  std::vector<test::ProbePacket> expected;
  for (const auto& row : list.rows) {
    // The movies run in step, so frame f of the final AVI must be frame f of the movie its row
    // names. The expected list is built in row order, with the end frame left out.
    const auto& source = row[3] == "Low Encoding" ? low : fast;
    for (int f = std::stoi(row[0]); f < std::stoi(row[1]); ++f)
      expected.push_back(source[size_t(f)]);
  }
  std::vector<test::ProbePacket> got = test::ProbePackets(out, 0);
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) {
    // Equal packet sizes and key flags show that frames were copied and not encoded again; the key
    // flags also have to survive the change of movie.
    EXPECT_EQ(got[i].size, expected[i].size) << "frame " << i;
    EXPECT_EQ(got[i].key, expected[i].key) << "frame " << i;
  }
  int64_t audio = 0;
  for (const test::ProbePacket& p : test::ProbePackets(out, 1)) audio += p.size;
  EXPECT_EQ(audio, 88200);
  EXPECT_EQ(test::ProbeStreamField(out, 0, "codec_tag_string"), "DIV3");
}

TEST_F(CliOracle, MoviesOfOtherBitDepthsFailTheRun) {
  std::string original16 = dir->File("original16.avi");
  // rgb555le stores 16 bits per pixel, while the pictures stay the same, so only the depth can
  // make the run fail.
  test::Ffmpeg("-i " + Quote(movies->original) + " -c:v rawvideo -pix_fmt rgb555le -c:a copy " +
               Quote(original16));
  std::string oracleFile = dir->File("mismatch_oracle.dat");
  CliResult r = RunCli("oracle --low " + Quote(movies->low) + " --fast " + Quote(movies->fast) +
                       " --original " + Quote(original16) + " --oracle-file " + Quote(oracleFile));
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_TRUE(r.out.empty()) << r.out;
  EXPECT_NE(r.err.find("zembrel-cli: Buffer Size Invalid!"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(oracleFile)) << "a failed measurement keeps no file";

  // `auto` meets the same mismatch while measuring and must stop before it creates the final AVI.
  CliResult autoRun = RunCli("auto --low " + Quote(movies->low) + " --fast " + Quote(movies->fast) +
                             " --original " + Quote(original16) + " --oracle-file " +
                             Quote(oracleFile) + " --out " + Quote(dir->File("never.avi")));
  EXPECT_EQ(autoRun.exitCode, 1);
  EXPECT_FALSE(std::filesystem::exists(dir->File("never.avi")));
}

TEST_F(CliOracle, WriteFailsWhenTheProjectsMoviesAreGone) {
  std::string project = dir->File("gone.ini");
  test::WriteFileBytes(project, {});
  // A project written by hand with one row, all 50 frames from LOW. Only the LOW path is missing,
  // so the message has to name that file and not the FAST one, which exists.
  std::string text = "[Movie Settings]\r\nLow-File=" + dir->File("gone_low.avi") +
                     "\r\nFast-File=" + movies->fast +
                     "\r\nStartFrame0=0\r\nEndFrame0=50\r\nCodec0=LOW\r\n";
  test::WriteFileBytes(project, std::vector<uint8_t>(text.begin(), text.end()));
  std::string out = dir->File("gone.avi");
  CliResult r = RunCli("write --project " + Quote(project) + " --out " + Quote(out));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("Failed to open AVI File: " + dir->File("gone_low.avi")), std::string::npos)
      << r.err;
  EXPECT_FALSE(std::filesystem::exists(out));
}

}  // namespace
}  // namespace zembrel
