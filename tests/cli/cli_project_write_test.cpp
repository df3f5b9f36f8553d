// `write --project` of a ladder project and of projects whose rows a load
// drops: the frames of the final AVI are those of the movies the rows name,
// as ffmpeg decodes them, and a project left with nothing to write fails.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/cli_support.h"
#include "support/json_support.h"
#include "support/low_fast_movies_support.h"
#include "support/test_support.h"

namespace zembrel {
namespace {

using test::CliResult;
using test::Quote;
using test::RunCli;

using test::FrameMd5s;

// An original of 50 frames and three DIV3 rungs of it (quantisers 2, 8 and
// 31, key frames every 12 frames, the original's audio), made once.
class CliProjectWrite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = new test::TempDir;
    original = new std::string(dir->File("original.avi"));
    test::MakeOriginal(*original);
    rungs = new std::vector<std::string>;
    for (int q : {2, 8, 31}) {
      rungs->push_back(dir->File("original_q" + std::to_string(q) + ".avi"));
      test::EncodeDiv3(*original, rungs->back(), q);
    }
  }
  static void TearDownTestSuite() {
    delete rungs;
    delete original;
    delete dir;
  }

  std::string Project(const std::string& text) {
    std::string path = folder.File("project.ini");
    test::WriteFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
    return path;
  }
  static std::string LadderSection() {
    std::string text = "[Ladder]\r\n";
    for (size_t n = 0; n < rungs->size(); ++n)
      text += "Movie" + std::to_string(n) + "=" + (*rungs)[n] + "\r\n";
    return text;
  }
  CliResult Write(const std::string& project, const std::string& out) {
    return RunCli("write --project " + Quote(project) + " --out " + Quote(out));
  }

  inline static test::TempDir* dir = nullptr;
  inline static std::string* original = nullptr;
  inline static std::vector<std::string>* rungs = nullptr;
  test::TempDir folder;
};

TEST_F(CliProjectWrite, ALadderProjectWritesTheFramesOfTheMoviesItsRowsName) {
  struct Row {
    int start;
    int end;
    int movie;
  };
  const std::vector<Row> rows = {{0, 12, 2}, {12, 24, 0}, {24, 36, 1}, {36, 50, 2}};
  std::string text = LadderSection() + "[Ladder Rows]\r\n";
  for (size_t n = 0; n < rows.size(); ++n) {
    std::string k = std::to_string(n);
    text += "Start" + k + "=" + std::to_string(rows[n].start) + "\r\nEnd" + k + "=" +
            std::to_string(rows[n].end) + "\r\nMovie" + k + "=" + std::to_string(rows[n].movie) +
            "\r\n";
  }
  std::string out = folder.File("final.avi");
  CliResult r = Write(Project(text), out);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(test::DecodeErrors(out), "");

  std::vector<std::vector<std::string>> sources;
  for (const std::string& rung : *rungs) sources.push_back(FrameMd5s(rung));
  std::vector<std::string> expected;
  for (const Row& row : rows) {
    for (int frame = row.start; frame < row.end; ++frame)
      expected.push_back(sources[size_t(row.movie)][size_t(frame)]);
  }
  EXPECT_EQ(FrameMd5s(out), expected);
  ASSERT_NE(sources[0][0], sources[2][0]) << "the rungs should differ";
  // All rungs carry the original's audio; the rows cover the whole movie.
  EXPECT_EQ(test::DecodePcm(out), test::DecodePcm(*original));
}

// A row naming a movie the ladder does not have is told and left out; the
// rest is written.
TEST_F(CliProjectWrite, ALadderRowNamingNoMovieIsDroppedWithAWarning) {
  std::string project = Project(LadderSection() +
                                "[Ladder Rows]\r\nStart0=0\r\nEnd0=24\r\nMovie0=1\r\n"
                                "Start1=24\r\nEnd1=50\r\nMovie1=3\r\n");
  std::string out = folder.File("final.avi");
  CliResult r = Write(project, out);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("Ladder row 1 of the project file " + project +
                       " names a movie the ladder does not have; it was dropped."),
            std::string::npos)
      << r.err;
  std::vector<std::string> q8 = FrameMd5s((*rungs)[1]);
  EXPECT_EQ(FrameMd5s(out), std::vector<std::string>(q8.begin(), q8.begin() + 24));
}

// Every row dropped as the project is read: nothing to write is a failure,
// and no file is made (an old one stays as it was).
TEST_F(CliProjectWrite, AProjectLeftWithoutRowsFailsAndWritesNothing) {
  std::string lowFast =
      "[Movie Settings]\r\nLow-File=" + (*rungs)[0] + "\r\nFast-File=" + (*rungs)[1] + "\r\n";
  struct Case {
    const char* name;
    std::string text;
    std::string warning;  // the start of what the load told
  };
  const std::vector<Case> cases = {
      {"end before start", lowFast + "StartFrame0=200\r\nEndFrame0=100\r\nCodec0=LOW\r\n",
       "Row 0 of the project file "},
      {"all outside the movie",
       lowFast + "StartFrame0=60\r\nEndFrame0=80\r\nCodec0=LOW\r\n"
                 "StartFrame1=100\r\nEndFrame1=120\r\nCodec1=FAST\r\n",
       "Rows 0 and 1 of the project file "},
      {"no rows at all", lowFast, ""},
      {"a ladder without rows", LadderSection(), ""},
      {"ladder rows naming no movie",
       LadderSection() + "[Ladder Rows]\r\nStart0=0\r\nEnd0=50\r\nMovie0=9\r\n",
       "Ladder row 0 of the project file "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string project = Project(c.text);
    std::string out = folder.File("final.avi");
    test::WriteFileBytes(out, {'o', 'l', 'd'});
    CliResult r = Write(project, out);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("The project file " + project +
                         " has no rows with frames to write; nothing was written."),
              std::string::npos)
        << r.err;
    if (!c.warning.empty()) {
      EXPECT_EQ(r.err.rfind("zembrel-cli: " + c.warning + project, 0), 0u) << r.err;
    }
    EXPECT_EQ(test::ReadFileBytes(out), std::vector<uint8_t>({'o', 'l', 'd'}));
  }
}

// Movies that cannot be mixed: refused before anything is written, naming
// both movies (`full` reaches the same final writer as `write`).
TEST_F(CliProjectWrite, MoviesOfTwoDecodersAreRefusedByWriteAndAuto) {
  std::string xvid = folder.File("xvid.avi");
  test::Ffmpeg("-i " + Quote(*original) + " -c:v mpeg4 -vtag XVID -g 12 -bf 0 -c:a copy " +
               Quote(xvid));
  const std::string& div3 = (*rungs)[0];
  const std::string says = "Cannot put " + div3 + " and " + xvid +
                           " into one AVI: the video codecs differ (DIV3 and XVID).";
  std::string out = folder.File("final.avi");

  std::string project = Project("[Ladder]\r\nMovie0=" + div3 + "\r\nMovie1=" + xvid +
                                "\r\n[Ladder Rows]\r\nStart0=0\r\nEnd0=24\r\nMovie0=0\r\n"
                                "Start1=24\r\nEnd1=50\r\nMovie1=1\r\n");
  CliResult write = Write(project, out);
  EXPECT_EQ(write.exitCode, 1);
  EXPECT_NE(write.err.find(says), std::string::npos) << write.err;
  EXPECT_FALSE(std::filesystem::exists(out));

  std::string oracleFile = folder.File("mix_oracle.dat");
  CliResult automatic =
      RunCli("auto --low " + Quote(div3) + " --fast " + Quote(xvid) + " --original " +
             Quote(*original) + " --oracle-file " + Quote(oracleFile) + " --out " + Quote(out));
  EXPECT_EQ(automatic.exitCode, 1);
  EXPECT_NE(automatic.err.find(says), std::string::npos) << automatic.err;
  EXPECT_FALSE(std::filesystem::exists(out));
  EXPECT_FALSE(std::filesystem::exists(oracleFile)) << "refused before measuring";
}

// A movie of the ladder is an input like LOW and FAST: never overwritten.
TEST_F(CliProjectWrite, WritingOverAMovieOfTheLadderIsRefused) {
  std::string rung = folder.File("rung.avi");
  std::filesystem::copy_file((*rungs)[1], rung);
  std::string project = Project("[Ladder]\r\nMovie0=" + (*rungs)[0] + "\r\nMovie1=" + rung +
                                "\r\n[Ladder Rows]\r\nStart0=0\r\nEnd0=50\r\nMovie0=0\r\n");
  std::vector<uint8_t> before = test::ReadFileBytes(rung);
  CliResult r = Write(project, rung);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("Cannot write the final AVI " + rung +
                       ": it is the same file as a movie of the ladder " + rung),
            std::string::npos)
      << r.err;
  EXPECT_EQ(test::ReadFileBytes(rung), before);
}

// The oracle's JSON rows carry their values beside their texts.
TEST_F(CliProjectWrite, JsonRowsHaveTheirValues) {
  CliResult r = RunCli("oracle --low " + Quote((*rungs)[0]) + " --fast " + Quote((*rungs)[2]) +
                       " --original " + Quote(*original) + " --oracle-file " +
                       Quote(folder.File("o.dat")) + " --max-size 20 --json");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::optional<test::Json> result = test::ParseJson(r.out);
  ASSERT_TRUE(result);
  const test::Json& rows = (*result)["rows"];
  ASSERT_GT(rows.size(), 0u);
  for (size_t i = 0; i < rows.size(); ++i) {
    const test::Json& row = rows[i];
    EXPECT_EQ(row["start"].Int(), std::stol(row["start_frame"].String())) << i;
    EXPECT_EQ(row["end"].Int(), std::stol(row["end_frame"].String())) << i;
    EXPECT_EQ(row["movie"].Int(), row["encoding"].String() == "Low Encoding" ? 0 : 1) << i;
  }
}

}  // namespace
}  // namespace zembrel
