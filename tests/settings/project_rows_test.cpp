// The rows of a project file: a ladder project's section of its own beside
// the LOW and FAST rows, and the warnings about rows and values a load mends.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jobs/encoding_list.h"
#include "media/cavi_file.h"
#include "media/messages.h"
#include "settings/project_file.h"
#include "support/test_support.h"

namespace zembrel {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;
using ::testing::ElementsAre;
using Sections = CIniFile::SectionMap;

// Keeps only the text of a message and drops the second argument. The messages stay in order of
// arrival, so a test can compare the whole list, and one message too many fails it just as a
// missing one does.
class RecordingSink : public MessageSink {
 public:
  void ShowMessage(const std::string& text, const std::string&) override {
    messages.push_back(text);
  }
  std::vector<std::string> messages;
};

// Where the loads of a test show their messages.
RecordingSink& Shown() {
  // One sink serves the whole program: NoView writes to it during a load, and the fixture reads
  // the same object through sink_.
  static RecordingSink sink;
  return sink;
}

// A load's callbacks about the view do nothing here; only its messages go anywhere, namely to
// Shown().
class NoView : public ProjectLoadTarget {
 public:
  MessageSink& Messages() override { return Shown(); }
  void ResetView() override {}
  void MovieOpened(MovieRole, CAVIFile&, const std::string&) override {}
  void MoveSlider(int) override {}
  void LoadFinished() override {}
};

// Three DivX 3 movies of 50 frames (2 s at 25 fps, a key frame every 12) at
// three quantisers, and the LOW and FAST movies are the first two.
struct LadderFiles {
  LadderFiles() {
    // The order of the quantisers sets the movie numbers the tests use: movie 0 is clip_q2.avi,
    // movie 1 clip_q8.avi and movie 2 clip_q31.avi.
    for (int q : {2, 8, 31}) {
      paths.push_back(dir.File("clip_q" + std::to_string(q) + ".avi"));
      test::Ffmpeg(
          "-f lavfi -i testsrc=size=64x48:rate=25 -t 2 -c:v msmpeg4 -vtag DIV3 -g 12 "
          "-q:v " +
          std::to_string(q) + " " + test::Quote(paths.back()));
    }
  }
  TempDir dir;
  std::vector<std::string> paths;
};

// Everything one load fills in. Each load in the tests gets a new Project, so no rows or settings
// are left from an earlier one.
struct Project {
  CIniFile live;
  EncodingList rows;
  CAVIFile low;
  CAVIFile fast;
  LadderMovies ladder;
  NoView view;

  // Passes the ladder along, so the load opens its movies too; the round trip test also calls the
  // LoadProject overload that takes none.
  bool Load(const std::string& path) {
    return LoadProject(path, live, rows, low, fast, ladder, view);
  }
};

class ProjectRows : public ::testing::Test {
 protected:
  // Encoding with ffmpeg is done once for the suite. The tests share these files, so they must
  // only read them.
  static void SetUpTestSuite() { files_ = new LadderFiles; }
  static void TearDownTestSuite() {
    delete files_;
    files_ = nullptr;
  }
  // The sink outlives each test, so messages of an earlier test would otherwise count in this one.
  void SetUp() override { sink_.messages.clear(); }

  std::string Write(const std::string& text) {
    // The name is the same at each call, so within one test a new text takes the place of the last
    // one.
    std::string path = dir_.File("project.ini");
    WriteFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
    return path;
  }
  // "[Ladder]" naming the three movies, then `more`.
  std::string LadderText(const std::string& more) {
    // `more` has to open a section of its own, such as [Ladder Rows], or its keys would land among
    // the movie paths.
    std::string text = "[Ladder]\r\n";
    for (size_t n = 0; n < files_->paths.size(); ++n)
      text += "Movie" + std::to_string(n) + "=" + files_->paths[n] + "\r\n";
    return text + more;
  }
  // "[Movie Settings]" naming LOW and FAST, then `more`.
  std::string LowFastText(const std::string& more) {
    // Here `more` goes on inside [Movie Settings], which is where the StartFrame, EndFrame and
    // Codec keys of LOW and FAST rows belong.
    return "[Movie Settings]\r\nLow-File=" + files_->paths[0] +
           "\r\nFast-File=" + files_->paths[1] + "\r\n" + more;
  }

  static LadderFiles* files_;
  TempDir dir_;
  RecordingSink& sink_ = Shown();
};

LadderFiles* ProjectRows::files_ = nullptr;

std::vector<RowValues> ValuesOf(const EncodingList& rows) {
  std::vector<RowValues> values;
  for (int i = 0; i < rows.RowCount(); ++i) values.push_back(rows.Values(i));
  return values;
}

std::string Text(const std::vector<uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

// Stands outside the unnamed namespace so that gtest finds it through the namespace of RowValues
// when it prints a failed comparison. RowValues{0, 12, 2} prints as "movie 2 0..12".
std::ostream& operator<<(std::ostream& out, const RowValues& row) {
  return out << "movie " << row.movie << " " << row.start << ".." << row.end;
}

namespace {

TEST_F(ProjectRows, ALadderProjectRoundTrips) {
  Project saved;
  saved.live.SetInt(kSliderSection, kSliderValueKey, 0);
  saved.live.SetString(kMovieSection, kOriginalFileKey, "/movies/original.avi");
  // A path left from a longer ladder. StoreLadderMovies has to remove it, as the section is
  // expected below to hold Movie0 to Movie2 and nothing else.
  saved.live.SetString(kLadderSection, LadderPathKey(7), "an older ladder's movie");
  StoreLadderMovies(saved.live, files_->paths);
  for (size_t n = 0; n < files_->paths.size(); ++n) {
    saved.ladder.push_back(std::make_unique<CAVIFile>());
    ASSERT_TRUE(saved.ladder.back()->Open(files_->paths[n]));
  }
  // The rows cover all 50 frames without a gap. Their movies run 2, 0, 1, so no row has the number
  // of its movie and mixing up the two would show.
  for (RowValues r : {RowValues{0, 12, 2}, RowValues{12, 36, 0}, RowValues{36, 50, 1}}) {
    std::optional<EncodingRow> row = BuildEncodingRow(
        *saved.ladder[size_t(r.movie)], r, LadderEncodingText(r.movie, files_->paths[r.movie]));
    ASSERT_TRUE(row);
    saved.rows.Insert(*row);
  }
  std::string path = dir_.File("ladder.ini");
  ASSERT_TRUE(SaveProject(saved.live, saved.rows, path));

  CIniFile file;
  // Read back as a plain ini file first, which checks what was written without relying on
  // LoadProject.
  ASSERT_TRUE(file.Read(path));
  EXPECT_EQ(saved.live.Sections().at(kLadderSection),
            (CIniFile::Section{{"Movie0", files_->paths[0]},
                               {"Movie1", files_->paths[1]},
                               {"Movie2", files_->paths[2]}}));
  // The file should hold the live settings and, besides them, the section of ladder rows. Values
  // are compared as text, so the first start must be written as "00" and not "0".
  Sections expected = saved.live.Sections();
  expected[kLadderRowsSection] = {{"Start0", "00"}, {"End0", "12"}, {"Movie0", "2"},
                                  {"Start1", "12"}, {"End1", "36"}, {"Movie1", "0"},
                                  {"Start2", "36"}, {"End2", "50"}, {"Movie2", "1"}};
  EXPECT_EQ(file.Sections(), expected);
  EXPECT_EQ(saved.rows.Cell(0, kColumnEncoding), "Movie 2: clip_q31.avi");

  Project loaded;
  ASSERT_TRUE(loaded.Load(path));
  // The settings must come back equal to the saved ones, so the rows may not stay behind in them
  // as a section after the load.
  EXPECT_EQ(loaded.live.Sections(), saved.live.Sections());
  ASSERT_EQ(loaded.ladder.size(), 3u);
  for (size_t n = 0; n < 3; ++n) EXPECT_TRUE(loaded.ladder[n]->IsOpen()) << n;
  ASSERT_EQ(loaded.rows.RowCount(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(loaded.rows.Row(i), saved.rows.Row(i));
  EXPECT_TRUE(sink_.messages.empty());
  std::string again = dir_.File("again.ini");
  ASSERT_TRUE(SaveProject(loaded.live, loaded.rows, again));
  // Comparing bytes also catches a changed order or layout, which the section maps above cannot
  // show.
  EXPECT_EQ(Text(ReadFileBytes(again)), Text(ReadFileBytes(path)));

  // Loaded without a place for the ladder's movies (the window), the rows and
  // paths are kept all the same.
  Project window;
  ASSERT_TRUE(LoadProject(path, window.live, window.rows, window.low, window.fast, window.view));
  ASSERT_EQ(window.rows.RowCount(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(window.rows.Row(i), saved.rows.Row(i));
  std::string fromWindow = dir_.File("window.ini");
  ASSERT_TRUE(SaveProject(window.live, window.rows, fromWindow));
  EXPECT_EQ(Text(ReadFileBytes(fromWindow)), Text(ReadFileBytes(path)));
}

// Both kinds of rows in one project, each numbered in its own section.
TEST_F(ProjectRows, LowFastAndLadderRowsKeepTheirOwnKeys) {
  Project project;
  ASSERT_TRUE(project.Load(Write(LowFastText("StartFrame0=0\r\nEndFrame0=12\r\nCodec0=FAST\r\n") +
                                 LadderText("[Ladder Rows]\r\nStart0=12\r\nEnd0=24\r\nMovie0=2\r\n"
                                            "Start1=24\r\nEnd1=50\r\nMovie1=0\r\n"))));
  // Both sections count from 0, yet no row replaces another: the one LOW/FAST row comes first and
  // the two ladder rows follow in their own order.
  EXPECT_THAT(ValuesOf(project.rows), ElementsAre(RowValues{0, 12, kFastMovie},
                                                  RowValues{12, 24, 2}, RowValues{24, 50, 0}));
  // A FAST row is labelled by its kind, a ladder row by its movie's number and its file name
  // without the folder.
  EXPECT_EQ(project.rows.Cell(0, kColumnEncoding), "Fast Encoding");
  EXPECT_EQ(project.rows.Cell(2, kColumnEncoding), "Movie 0: clip_q2.avi");
  EXPECT_TRUE(sink_.messages.empty());
}

// What a load mends is told once, naming the rows and the values.
TEST_F(ProjectRows, MendedRowsAreNamedInOneWarning) {
  struct Case {
    const char* name;
    std::string text;
    // The rows that should be left after the load, in order.
    std::vector<RowValues> rows;
    std::string says;  // after "<what> of the project file <path>"; empty: no warning
  };
  // Common to the expected texts. The "@" after it stands for the path, which is filled in once
  // the file is written.
  const std::string of = " of the project file ";
  // Rows are named by their number in the file, even when an earlier one was dropped. Numbers end
  // at the first character that does not fit: 0x10 gives 0 and 1e3 gives 1. A long value is shown
  // by its first 40 characters, here "12" and 38 of the 100 x's. With three movies, 3 and -1 are
  // both outside 0 to 2. A row of 40 to 80 is clipped to 40 to 50, the length of the movie.
  std::vector<Case> cases = {
      {"end before start",
       LowFastText("StartFrame0=200\r\nEndFrame0=100\r\nCodec0=LOW\r\n"),
       {},
       "Row 0" + of + "@ ends where or before it starts; it was dropped."},
      {"several without frames",
       LowFastText("StartFrame0=5\r\nEndFrame0=5\r\nCodec0=LOW\r\n"
                   "StartFrame1=0\r\nEndFrame1=12\r\nCodec1=LOW\r\n"
                   "StartFrame2=30\r\nEndFrame2=20\r\nCodec2=FAST\r\n"),
       {{0, 12, kLowMovie}},
       "Rows 0 and 2" + of + "@ end where or before they start; they were dropped."},
      {"hexadecimal and exponent read as atol reads them",
       LowFastText("StartFrame0=0x10\r\nEndFrame0=1e3\r\nCodec0=LOW\r\n"),
       {{0, 1, kLowMovie}},
       "Values" + of +
           "@ that are not whole numbers were read as the number they begin with: "
           "StartFrame0=0x10 (read as 0) and EndFrame0=1e3 (read as 1)."},
      {"not a number",
       LowFastText("StartFrame0=abc\r\nEndFrame0=12\r\nCodec0=FAST\r\n"),
       {{0, 12, kFastMovie}},
       "Values" + of +
           "@ that are not whole numbers were read as the number they begin with: "
           "StartFrame0=abc (read as 0)."},
      {"a long value shows its start",
       LowFastText("StartFrame0=0\r\nEndFrame0=12" + std::string(100, 'x') + "\r\nCodec0=LOW\r\n"),
       {{0, 12, kLowMovie}},
       "Values" + of +
           "@ that are not whole numbers were read as the number they begin with: "
           "EndFrame0=12" +
           std::string(38, 'x') + "... (read as 12)."},
      {"white space around a whole number",
       LowFastText("StartFrame0=\t4\t\r\nEndFrame0=\v12\r\nCodec0=LOW\r\n"),
       {{4, 12, kLowMovie}},
       ""},
      {"whole numbers with signs and zeros",
       LowFastText("StartFrame0=+0\r\nEndFrame0=0012\r\nCodec0=LOW\r\n"),
       {{0, 12, kLowMovie}},
       ""},
      {"a ladder row naming a movie the ladder has not",
       LadderText("[Ladder Rows]\r\nStart0=0\r\nEnd0=12\r\nMovie0=3\r\n"
                  "Start1=12\r\nEnd1=24\r\nMovie1=-1\r\nStart2=24\r\nEnd2=50\r\nMovie2=2\r\n"),
       {{24, 50, 2}},
       "Ladder rows 0 and 1" + of + "@ name a movie the ladder does not have; they were dropped."},
      {"a ladder row's number that is not a number",
       LadderText("[Ladder Rows]\r\nStart0=0\r\nEnd0=12\r\nMovie0=two\r\n"),
       {{0, 12, 0}},
       "Values" + of +
           "@ that are not whole numbers were read as the number they begin with: "
           "Movie0=two (read as 0)."},
      {"dropped and clipped together",
       LowFastText("StartFrame0=200\r\nEndFrame0=100\r\nCodec0=LOW\r\n"
                   "StartFrame1=40\r\nEndFrame1=80\r\nCodec1=LOW\r\n"),
       {{40, 50, kLowMovie}},
       "Row 0" + of + "@ ends where or before it starts; it was dropped.\r\n\r\nRow 1" + of +
           "@ reached outside their movie's frames; they were clipped to the frames the movie "
           "has, and any left without frames dropped."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // SetUp runs once for the whole test, not for each case, so the sink is emptied here as well.
    sink_.messages.clear();
    Project project;
    std::string path = Write(c.text);
    // Mending is no failure: the load succeeds even when it drops every row.
    ASSERT_TRUE(project.Load(path));
    EXPECT_EQ(ValuesOf(project.rows), c.rows);
    std::string says = c.says;
    for (size_t at; (at = says.find('@')) != std::string::npos;) says.replace(at, 1, path);
    // ElementsAre with one text demands exactly one message, so two kinds of mending must arrive
    // joined by a blank line and not as two messages.
    if (says.empty())
      EXPECT_TRUE(sink_.messages.empty());
    else
      EXPECT_THAT(sink_.messages, ElementsAre(says));
  }
}

}  // namespace
}  // namespace zembrel
