/*
 * Checks that a project, made of a live settings store, a list of encoding rows and two movies,
 * survives saving and loading, and what becomes of it when the file, a row or a movie is bad. The
 * fixture makes real movies once for a suite and gives a test its own folder. Tests fill a Project
 * or write INI text by hand, call LoadProject or SaveProject, and then compare the store, the
 * rows, the messages shown and the calls the load made on its target. Two file-size tests aside,
 * no test needs a particular order, as the shared state is reset before it runs.
 */
#include "settings/project_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "jobs/encoding_list.h"
#include "media/cavi_file.h"
#include "media/messages.h"
#include "support/test_support.h"

namespace zembrel {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;
using ::testing::ElementsAre;
using ::testing::StartsWith;
using Sections = CIniFile::SectionMap;

// Two small DivX 3 movies of 50 frames with a key frame every 12 and audio;
// the FAST one coarser, so that rows from the two differ in size.
class Movies {
 public:
  Movies() {
    Make(low, 4);
    Make(fast, 20);
  }
  // Declared before the paths because members are initialized in this order, and low and fast need
  // the folder. The constructor's body runs after all three, so Make gets finished paths.
  TempDir dir;
  const std::string low = dir.File("low.avi");
  const std::string fast = dir.File("fast.avi");

 private:
  // A larger quality number makes ffmpeg quantize more coarsely. Two seconds at 25 frames a second
  // give the 50 frames to which the tests expect rows to be clipped.
  static void Make(const std::string& path, int quality) {
    test::Ffmpeg(
        "-f lavfi -i testsrc=size=64x48:rate=25 -f lavfi -i sine=frequency=440:sample_rate=22050 "
        "-t 2 -c:v msmpeg4 -vtag DIV3 -g 12 -q:v " +
        std::to_string(quality) + " -c:a pcm_s16le " + test::Quote(path));
  }
};

class RecordingSink : public MessageSink {
 public:
  void ShowMessage(const std::string& text, const std::string&) override {
    messages.push_back(text);
  }
  std::vector<std::string> messages;
};

// Where the loads of a test show their messages.
RecordingSink& Shown() {
  // One object serves the whole process, so messages of an earlier test stay in it until the
  // fixture's SetUp clears them.
  static RecordingSink sink;
  return sink;
}

// Writes the callbacks of a load into `calls` in the order they came, so that a test can check the
// sequence as well as the arguments.
class RecordingTarget : public ProjectLoadTarget {
 public:
  MessageSink& Messages() override { return Shown(); }
  void ResetView() override { calls.push_back("ResetView"); }
  void MovieOpened(MovieRole role, CAVIFile& movie, const std::string& path) override {
    // A target hears of a movie after it has been opened, and hears nothing of one that failed to
    // open.
    EXPECT_TRUE(movie.IsOpen());
    calls.push_back(std::string(role == MovieRole::kLow ? "LowOpened " : "FastOpened ") + path);
  }
  void MoveSlider(int position) override {
    calls.push_back("MoveSlider " + std::to_string(position));
  }
  void LoadFinished() override { calls.push_back("LoadFinished"); }
  std::vector<std::string> calls;
};

// What the window holds of a project.
struct Project {
  CIniFile live;
  EncodingList rows;
  CAVIFile low;
  CAVIFile fast;
  RecordingTarget target;

  // A second load into the same Project replaces the settings and rows, but the target's recorded
  // calls go on adding up.
  bool Load(const std::string& path) { return LoadProject(path, live, rows, low, fast, target); }
};

struct RowSummary {
  long start;
  long end;
  bool low;
  bool operator==(const RowSummary&) const = default;
};

std::ostream& operator<<(std::ostream& out, const RowSummary& row) {
  return out << (row.low ? "LOW " : "FAST ") << row.start << ".." << row.end;
}

// Reads the rows back from the texts in the list's cells, that is the frame numbers and the
// encoding name, and leaves out times and sizes so that expectations can be short.
std::vector<RowSummary> Summary(const EncodingList& rows) {
  std::vector<RowSummary> summary;
  for (int i = 0; i < rows.RowCount(); ++i) {
    summary.push_back({ParseFrameText(rows.Cell(i, kColumnStartFrame)),
                       ParseFrameText(rows.Cell(i, kColumnEndFrame)),
                       IsLowRow(rows.Cell(i, kColumnEncoding))});
  }
  return summary;
}

std::string Text(const std::vector<uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

class ProjectFileTest : public ::testing::Test {
 protected:
  // Runs once for a suite, and again for the suite of ProjectRowsTest, which inherits it. That is
  // why the teardown both deletes the movies and clears the pointer.
  static void SetUpTestSuite() { movies_ = new Movies; }
  static void TearDownTestSuite() {
    delete movies_;
    movies_ = nullptr;
  }
  void SetUp() override { sink_.messages.clear(); }

  // A project file naming both movies, with `more` added to "Movie Settings".
  std::string WriteProject(const std::string& more, const std::string& sliderSection = "") {
    std::string path = dir_.File("project.ini");
    // `more` follows directly in "Movie Settings", so it can begin with keys and then open
    // sections of its own. The slider section goes in front, where it cannot cut those keys off
    // from their header.
    std::string text = sliderSection + "[Movie Settings]\r\nLow-File=" + movies_->low +
                       "\r\nFast-File=" + movies_->fast + "\r\n" + more;
    WriteFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
    return path;
  }

  static Movies* movies_;
  TempDir dir_;
  RecordingSink& sink_ = Shown();
};

Movies* ProjectFileTest::movies_ = nullptr;

TEST_F(ProjectFileTest, SaveAndLoadGiveBackTheProject) {
  Project saved;
  ASSERT_TRUE(saved.low.Open(movies_->low));
  ASSERT_TRUE(saved.fast.Open(movies_->fast));
  saved.live.SetInt(kSliderSection, kSliderValueKey, 17);
  saved.live.SetString(kMovieSection, kLowFileKey, movies_->low);
  saved.live.SetString(kMovieSection, kFastFileKey, movies_->fast);
  saved.live.SetString(kMovieSection, kOriginalFileKey, "/movies/original.avi");
  saved.live.SetFloat(kMovieSection, kOracleValueKey, 1.5f);
  saved.live.SetFloat(kMovieSection, kComparisonValueKey, -0.25f);
  // Passing -1 adds the row at the end here: the three rows come out numbered 0, 1 and 2 in the
  // file below.
  SetEncodingRow(saved.rows, saved.low, true, 0, 12, -1);
  SetEncodingRow(saved.rows, saved.fast, false, 12, 24, -1);
  SetEncodingRow(saved.rows, saved.low, true, 24, 50, -1);
  std::string path = dir_.File("project.ini");
  ASSERT_TRUE(SaveProject(saved.live, saved.rows, path));

  CIniFile file;
  ASSERT_TRUE(file.Read(path));
  // The file holds the live store's sections plus three keys for each row. The row keys stay out
  // of the live store, as the comparison after loading shows.
  Sections expected = saved.live.Sections();
  // Frame numbers are padded to the width of the movie's frame count: 50 has two digits, so 0 is
  // written as 00.
  expected[kMovieSection].insert({{"StartFrame0", "00"},
                                  {"EndFrame0", "12"},
                                  {"Codec0", "LOW"},
                                  {"StartFrame1", "12"},
                                  {"EndFrame1", "24"},
                                  {"Codec1", "FAST"},
                                  {"StartFrame2", "24"},
                                  {"EndFrame2", "50"},
                                  {"Codec2", "LOW"}});
  EXPECT_EQ(file.Sections(), expected);

  Project loaded;
  ASSERT_TRUE(loaded.Load(path));
  EXPECT_EQ(loaded.live.Sections(), saved.live.Sections());
  ASSERT_EQ(loaded.rows.RowCount(), saved.rows.RowCount());
  // Whole rows are compared although the file has just frames and encoding: times and sizes are
  // worked out anew from the movies.
  for (int i = 0; i < saved.rows.RowCount(); ++i) EXPECT_EQ(loaded.rows.Row(i), saved.rows.Row(i));
  // The order matters: the view is reset before a movie is announced, LOW comes before FAST, the
  // slider moves after both, and LoadFinished ends the load.
  EXPECT_THAT(loaded.target.calls,
              ElementsAre("ResetView", "LowOpened " + movies_->low, "FastOpened " + movies_->fast,
                          "MoveSlider 17", "LoadFinished"));
  EXPECT_TRUE(sink_.messages.empty());

  std::string again = dir_.File("again.ini");
  ASSERT_TRUE(SaveProject(loaded.live, loaded.rows, again));
  EXPECT_EQ(Text(ReadFileBytes(again)), Text(ReadFileBytes(path)));
}

TEST_F(ProjectFileTest, EmptyListWritesNoRowKeys) {
  Project saved;
  saved.live.SetInt(kSliderSection, kSliderValueKey, 0);
  std::string path = dir_.File("project.ini");
  ASSERT_TRUE(SaveProject(saved.live, saved.rows, path));
  EXPECT_EQ(Text(ReadFileBytes(path)), "[Slider]\r\nValue=0\r\n\r\n");
  Project loaded;
  // A row left from an earlier project must go, even though the loaded file brings none to replace
  // it.
  loaded.rows.Insert({"0", "1", "", "Low Encoding", "", ""});
  ASSERT_TRUE(loaded.Load(path));
  EXPECT_EQ(loaded.rows.RowCount(), 0);
}

struct RowsCase {
  const char* name;
  std::string keys;
  std::vector<RowSummary> rows;
};

void PrintTo(const RowsCase& c, std::ostream* out) { *out << c.name; }

class ProjectRowsTest : public ProjectFileTest, public ::testing::WithParamInterface<RowsCase> {};

TEST_P(ProjectRowsTest, FileRowsBecomeListRows) {
  Project project;
  ASSERT_TRUE(project.Load(WriteProject(GetParam().keys)));
  EXPECT_EQ(Summary(project.rows), GetParam().rows);
}

// Rows are read by rising number until one lacks any of its three keys: without Codec1, the
// complete row 2 is not reached. An empty or reversed interval such as 20..5 is dropped but does
// not end the reading. With 50 frames, 40..2147483647 becomes 40..50 and 60..70 vanishes, while
// overlapping rows stay. The list is ordered by start frame, not by number in the file: in the
// last case row 1 starts at x, read as 0, and so comes before row 0 with its 12..24.
INSTANTIATE_TEST_SUITE_P(Cases, ProjectRowsTest,
                         ::testing::ValuesIn(std::vector<RowsCase>{
                             {"FirstMissingNumberEnds",
                              "StartFrame0=0\r\nEndFrame0=12\r\nCodec0=LOW\r\n"
                              "StartFrame1=12\r\nEndFrame1=24\r\nCodec1=FAST\r\n"
                              "StartFrame3=36\r\nEndFrame3=48\r\nCodec3=FAST\r\n",
                              {{0, 12, true}, {12, 24, false}}},
                             {"AnyKeyMissingEnds",
                              "StartFrame0=0\r\nEndFrame0=12\r\nCodec0=LOW\r\n"
                              "StartFrame1=12\r\nEndFrame1=24\r\n"
                              "StartFrame2=24\r\nEndFrame2=36\r\nCodec2=LOW\r\n",
                              {{0, 12, true}}},
                             {"OnlyExactFastIsFast",
                              "StartFrame0=0\r\nEndFrame0=10\r\nCodec0=fast\r\n"
                              "StartFrame1=10\r\nEndFrame1=20\r\nCodec1=Fast\r\n"
                              "StartFrame2=20\r\nEndFrame2=30\r\nCodec2=FAST\r\n"
                              "StartFrame3=30\r\nEndFrame3=40\r\nCodec3=\r\n",
                              {{0, 10, true}, {10, 20, true}, {20, 30, false}, {30, 40, true}}},
                             {"EmptyIntervalsAddNothing",
                              "StartFrame0=10\r\nEndFrame0=10\r\nCodec0=LOW\r\n"
                              "StartFrame1=20\r\nEndFrame1=5\r\nCodec1=FAST\r\n"
                              "StartFrame2=0\r\nEndFrame2=12\r\nCodec2=LOW\r\n",
                              {{0, 12, true}}},
                             {"ClippedToTheMovie",
                              "StartFrame0=-2147483648\r\nEndFrame0=-1\r\nCodec0=LOW\r\n"
                              "StartFrame1=-100\r\nEndFrame1=12\r\nCodec1=FAST\r\n"
                              "StartFrame2=40\r\nEndFrame2=2147483647\r\nCodec2=LOW\r\n"
                              "StartFrame3=60\r\nEndFrame3=70\r\nCodec3=LOW\r\n"
                              "StartFrame4=-2147483648\r\nEndFrame4=2147483647\r\nCodec4=FAST\r\n",
                              {{0, 12, false}, {0, 50, false}, {40, 50, true}}},
                             {"LeadingZerosAndJunk",
                              "StartFrame0=00012\r\nEndFrame0=24 frames\r\nCodec0=LOW\r\n"
                              "StartFrame1=x\r\nEndFrame1=12\r\nCodec1=FAST\r\n",
                              {{0, 12, false}, {12, 24, true}}},
                         }),
                         [](const auto& info) { return std::string(info.param.name); });

// One warning names the rows that reached outside their movie, at most 20 of
// them; rows of a movie that did not open keep their ends (only a negative
// start is clipped), so that saving again loses nothing.
TEST_F(ProjectFileTest, ClippedRowsAreNamedInOneWarning) {
  struct Case {
    const char* name;
    int rows;
    int clippedEvery;  // every n-th row starts at -5
    std::string low;
    std::string says;
  };
  // Row n runs from n to n + 1, or from -5 if it is to be clipped. With 50 rows and every second
  // one clipped, 25 are affected: the message names 20, up to row 38, and counts the other 5.
  const Case cases[] = {
      {"three rows", 6, 2, movies_->low, "Rows 0, 2 and 4 of the project file "},
      {"one row", 3, 3, movies_->low, "Row 0 of the project file "},
      {"many rows", 50, 2, movies_->low,
       "Rows 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30, 32, 34, 36, 38, and 5 "
       "more of the project file "},
      {"a movie that did not open", 2, 1, dir_.File("gone.avi"),
       "Rows 0 and 1 of the project file "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // SetUp clears the sink once for the whole test, so the messages of the previous case must be
    // removed here.
    sink_.messages.clear();
    std::string keys = "[Movie Settings]\r\nLow-File=" + c.low + "\r\n";
    for (int n = 0; n < c.rows; ++n) {
      std::string start = n % c.clippedEvery == 0 ? "-5" : std::to_string(n);
      keys += "StartFrame" + std::to_string(n) + "=" + start + "\r\nEndFrame" + std::to_string(n) +
              "=" + std::to_string(n + 1) + "\r\nCodec" + std::to_string(n) + "=LOW\r\n";
    }
    std::string path = dir_.File("clipped.ini");
    WriteFileBytes(path, std::vector<uint8_t>(keys.begin(), keys.end()));
    Project project;
    ASSERT_TRUE(project.Load(path));
    std::vector<std::string> warnings;
    for (const std::string& m : sink_.messages) {
      // The case with the missing movie also shows a message about the failed opening, which must
      // not count as a warning about rows.
      if (m.rfind("Failed to open", 0) != 0) warnings.push_back(m);
    }
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], c.says + path +
                               " reached outside their movie's frames; they were clipped to the "
                               "frames the movie has, and any left without frames dropped.");
    // Clipping -5..n+1 leaves 0..n+1, which holds at least frame 0, so no row is dropped in these
    // cases.
    EXPECT_EQ(project.rows.RowCount(), c.rows);
    EXPECT_EQ(ParseFrameText(project.rows.Cell(0, kColumnStartFrame)), 0);
  }
}

// A file that cannot be written whole (a size limit stands in for a full
// disk, in a child so that it binds nothing else) fails with its reason and
// leaves the old project as it was.
TEST_F(ProjectFileTest, AFailedSaveKeepsTheOldFile) {
  std::string path = dir_.File("project.ini");
  WriteFileBytes(path, {'o', 'l', 'd'});
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    rlimit limit{100, RLIM_INFINITY};
    setrlimit(RLIMIT_FSIZE, &limit);
    Project project;
    project.live.SetString(kMovieSection, kLowFileKey, std::string(1000, 'x'));
    Status saved = SaveProject(project.live, project.rows, path);
    // 0 stands for the wanted failure, with the system's text for EFBIG in the message; a save
    // that succeeds or fails for another reason gives 1.
    _exit(!saved && saved.message().find("File too large") != std::string::npos ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(ReadFileBytes(path), std::vector<uint8_t>({'o', 'l', 'd'}));
  // The one entry is the old file itself; a second would be a temporary file left by the failed
  // save.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()),
                          std::filesystem::directory_iterator()),
            1);
}

TEST_F(ProjectFileTest, LeadingZerosInStartFrameAreSkipped) {
  Project project;
  ASSERT_TRUE(project.Load(WriteProject("StartFrame0=00020\r\nEndFrame0=30\r\nCodec0=LOW\r\n")));
  ASSERT_EQ(project.rows.RowCount(), 1);
  // Padded to the two digits of the 50 frames, not the five of the file.
  EXPECT_EQ(project.rows.Cell(0, kColumnStartFrame), "20");
}

TEST_F(ProjectFileTest, OnlyKnownKeysReachTheLiveStore) {
  Project project;
  std::string path = WriteProject(
      "Oracle Value=1.5\r\nComparison Value=abc\r\nOriginal-File=/o.avi\r\nExtra=1\r\n"
      "[Other]\r\nx=1\r\n",
      "[Slider]\r\nValue=7\r\nOther=1\r\n");
  ASSERT_TRUE(project.Load(path));
  // The numbers are read and written anew rather than copied: 1.5 becomes 1.500000, and abc is
  // read as 0. Extra, the slider's Other and the section [Other] are left out.
  EXPECT_EQ(project.live.Sections(), (Sections{{"Slider", {{"Value", "7"}}},
                                               {"Movie Settings",
                                                {{"Low-File", movies_->low},
                                                 {"Fast-File", movies_->fast},
                                                 {"Oracle Value", "1.500000"},
                                                 {"Comparison Value", "0.000000"},
                                                 {"Original-File", "/o.avi"}}}}));
}

TEST_F(ProjectFileTest, MissingSliderGivesPositionZero) {
  for (const std::string& slider : {std::string(), std::string("[Slider]\r\nValue=abc\r\n")}) {
    Project project;
    project.live.SetInt(kSliderSection, kSliderValueKey, 33);
    ASSERT_TRUE(project.Load(WriteProject("", slider)));
    std::string value;
    EXPECT_TRUE(project.live.GetString(kSliderSection, kSliderValueKey, value));
    EXPECT_EQ(value, "0");
    // Index 3 comes after ResetView and the two opened movies, so this check relies on both movies
    // opening.
    EXPECT_EQ(project.target.calls[3], "MoveSlider 0");
  }
}

TEST_F(ProjectFileTest, MovieThatFailsToOpenKeepsItsPath) {
  std::string missing = dir_.File("gone.avi");
  std::string path = dir_.File("project.ini");
  std::string text = "[Movie Settings]\r\nLow-File=" + missing + "\r\nFast-File=" + movies_->fast +
                     "\r\nStartFrame0=0\r\nEndFrame0=12\r\nCodec0=FAST\r\n"
                     "StartFrame1=12\r\nEndFrame1=24\r\nCodec1=LOW\r\n";
  WriteFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
  Project project;
  // A missing movie does not make the load fail; it is reported through the sink, and the target
  // gets no LowOpened call.
  ASSERT_TRUE(project.Load(path));
  EXPECT_THAT(sink_.messages, ElementsAre(StartsWith("Failed to open AVI File: " + missing)));
  EXPECT_FALSE(project.low.IsOpen());
  EXPECT_THAT(project.target.calls, ElementsAre("ResetView", "FastOpened " + movies_->fast,
                                                "MoveSlider 0", "LoadFinished"));
  // The rows of the missing movie stay, with zero times and sizes, so saving
  // the project again loses none of them.
  EXPECT_EQ(Summary(project.rows), (std::vector<RowSummary>{{0, 12, false}, {12, 24, true}}));
  EXPECT_EQ(project.rows.Cell(1, kColumnVideoSize), "0,000 KBytes");
  EXPECT_EQ(project.rows.Cell(1, kColumnTimeInterval), "00:00:00,000 - 00:00:00,000");

  std::string saved = dir_.File("saved.ini");
  // Saving takes the path from the live store, not from the movie, which is not open.
  ASSERT_TRUE(SaveProject(project.live, project.rows, saved));
  CIniFile file;
  ASSERT_TRUE(file.Read(saved));
  std::string low;
  EXPECT_TRUE(file.GetString(kMovieSection, kLowFileKey, low));
  EXPECT_EQ(low, missing);
  std::string codec;
  EXPECT_TRUE(file.GetString(kMovieSection, CodecKey(1), codec));
  EXPECT_EQ(codec, "LOW");
}

TEST_F(ProjectFileTest, UnreadableFileLeavesProjectReset) {
  Project project;
  // Everything is filled first because the reset happens even though the file cannot be read:
  // afterwards the store has slider 0 alone, the list is empty and both movies are closed. A
  // caller cannot count on a failed load leaving the old project in place.
  ASSERT_TRUE(project.low.Open(movies_->low));
  ASSERT_TRUE(project.fast.Open(movies_->fast));
  project.live.SetString(kMovieSection, kLowFileKey, movies_->low);
  project.live.SetInt(kSliderSection, kSliderValueKey, 9);
  SetEncodingRow(project.rows, project.low, true, 0, 12, -1);
  EXPECT_FALSE(project.Load(dir_.File("missing.ini")));
  EXPECT_EQ(project.live.Sections(), (Sections{{"Slider", {{"Value", "0"}}}}));
  EXPECT_EQ(project.rows.RowCount(), 0);
  EXPECT_FALSE(project.low.IsOpen());
  EXPECT_FALSE(project.fast.IsOpen());
  // No LoadFinished follows a failed read, so a target must not wait for it after ResetView.
  EXPECT_THAT(project.target.calls, ElementsAre("ResetView"));
}

TEST_F(ProjectFileTest, SaveReportsAFailedWrite) {
  Project project;
  project.live.SetInt(kSliderSection, kSliderValueKey, 0);
  // The missing parent folder is not created, and the system's reason has to reach the message.
  Status missing = SaveProject(project.live, project.rows, dir_.File("missing/project.ini"));
  EXPECT_FALSE(missing);
  EXPECT_NE(missing.message().find("No such file or directory"), std::string::npos)
      << missing.message();
  Status folder = SaveProject(project.live, project.rows, dir_.path());
  EXPECT_FALSE(folder);
  EXPECT_NE(folder.message().find("folder"), std::string::npos) << folder.message();
}

}  // namespace
}  // namespace zembrel

namespace zembrel {
namespace {

TEST_F(ProjectFileTest, OracleChoicesRoundTripAndUnknownWordsGiveTheDefaults) {
  OracleChoices choices;
  choices.metric = OracleMetric::kSsim;
  choices.fit = OracleFit::kEqualSlope;
  // In order: the switch for the mean and its PSNR, then the switch for the minimum and its PSNR.
  // Both numbers have exact binary forms, so short decimal text gives them back without loss.
  choices.target = {true, 38.5, true, 30.25};
  Project saved;
  // The choices travel in the live store like the other settings, so this also shows that a load
  // lets their section through, unlike the unknown [Other] above.
  StoreOracleChoices(saved.live, choices);
  std::string path = dir_.File("choices.ini");
  ASSERT_TRUE(SaveProject(saved.live, saved.rows, path));
  Project loaded;
  ASSERT_TRUE(loaded.Load(path));
  OracleChoices back = LoadOracleChoices(loaded.live);
  EXPECT_EQ(back.metric, OracleMetric::kSsim);
  EXPECT_EQ(back.fit, OracleFit::kEqualSlope);
  EXPECT_TRUE(back.target.on);
  EXPECT_DOUBLE_EQ(back.target.meanPsnr, 38.5);
  EXPECT_TRUE(back.target.minOn);
  EXPECT_DOUBLE_EQ(back.target.minPsnr, 30.25);

  std::string odd = WriteProject("[Oracle Choices]\r\nMetric=vmaf\r\nFit=\r\n");
  // The store still holds the SSIM choices of the first load, and this one must replace them. The
  // unknown vmaf and the empty Fit fall back to kSad and kParts, and without target keys the
  // target is off.
  ASSERT_TRUE(loaded.Load(odd));
  back = LoadOracleChoices(loaded.live);
  EXPECT_EQ(back.metric, OracleMetric::kSad);
  EXPECT_EQ(back.fit, OracleFit::kParts);
  EXPECT_FALSE(back.target.on);
  // An empty store gives choices that need no metrics.
  EXPECT_FALSE(LoadOracleChoices(CIniFile()).NeedsMetrics());
}

}  // namespace
}  // namespace zembrel
