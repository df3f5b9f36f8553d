// A ladder project in the window, run as the user runs it: the project loads
// its movies, the list names each row's movie, "Start Creating" writes the
// frames the rows name, "Save Project Settings" keeps the ladder; the screens
// show the row's movie and its next-higher rung or the two the user picks;
// the navigation steps over the key frames all the movies share; a row's
// movie is switched from the right-click menu, and the Add commands take the
// screens' movies.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QUrl>
#include <filesystem>

#include "jobs/encoding_list.h"
#include "settings/ini_file.h"
#include "settings/project_file.h"
#include "support/cli_support.h"
#include "support/test_support.h"
#include "ui/avi_screen.h"
#include "ui/full_creation_dialog.h"
#include "ui/main_window.h"
#include "ui/ui_test_support.h"

namespace zembrel::ui {
namespace {

using zembrel::test::FrameMd5s;

struct Row {
  int start;
  int end;
  int movie;
};

// An original of 50 frames and three DIV3 rungs of it (quantisers 2, 8 and
// 31, key frames every 12 frames), and a fourth with key frames every 8
// frames: with the others, it shares only frames 0, 24 and 48. Made once.
class LadderProjectTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = new zembrel::test::TempDir;
    original = new std::string(dir->File("original.avi"));
    zembrel::test::MakeOriginal(*original);
    rungs = new std::vector<std::string>;
    for (int q : {2, 8, 31}) {
      rungs->push_back(dir->File("original_q" + std::to_string(q) + ".avi"));
      zembrel::test::EncodeDiv3(*original, rungs->back(), q);
    }
    odd = new std::string(dir->File("original_g8.avi"));
    zembrel::test::Ffmpeg(
        "-i " + zembrel::test::Quote(*original) +
        " -c:v msmpeg4 -vtag DIV3 -g 8 -sc_threshold 1000000000 -q:v 5 -c:a copy " +
        zembrel::test::Quote(*odd));
  }
  static void TearDownTestSuite() {
    delete odd;
    delete rungs;
    delete original;
    delete dir;
  }

  void SetUp() override { test::Application(); }

  // A project of `movies` and `rows`, as a user's file might have them.
  std::string Project(const std::vector<std::string>& movies, const std::vector<Row>& rows) {
    std::string text = "[Ladder]\r\n";
    for (size_t n = 0; n < movies.size(); ++n)
      text += "Movie" + std::to_string(n) + "=" + movies[n] + "\r\n";
    text += "[Ladder Rows]\r\n";
    for (size_t n = 0; n < rows.size(); ++n) {
      std::string k = std::to_string(n);
      text += "Start" + k + "=" + std::to_string(rows[n].start) + "\r\nEnd" + k + "=" +
              std::to_string(rows[n].end) + "\r\nMovie" + k + "=" + std::to_string(rows[n].movie) +
              "\r\n";
    }
    std::string path = folder.File("project.ini");
    zembrel::test::WriteFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
    return path;
  }

  void Click(CMainDlg& window, const char* name) {
    QPushButton* button = window.findChild<QPushButton*>(name);
    ASSERT_NE(button, nullptr) << name;
    button->click();
  }
  bool Enabled(CMainDlg& window, const char* name) {
    return window.findChild<QPushButton*>(name)->isEnabled();
  }

  // Right-clicks row `row` and chooses item `choose` of the menu (-1: none,
  // Escape); the items as offered, "[checked]" or "[disabled]" after them.
  std::vector<std::string> RightClickMenu(CMainDlg& window, int row, int choose) {
    std::vector<std::string> offered;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!menu) return;
      poll.stop();
      for (QAction* action : menu->actions()) {
        offered.push_back(action->text().toStdString() + (action->isChecked() ? " [checked]" : "") +
                          (action->isEnabled() ? "" : " [disabled]"));
      }
      if (choose >= 0) menu->setActiveAction(menu->actions()[choose]);
      QTest::keyClick(menu, choose >= 0 ? Qt::Key_Return : Qt::Key_Escape);
    });
    poll.start(5);
    auto* table = window.findChild<QTableView*>("encodingList");
    QRect rowArea = table->visualRect(table->model()->index(row, 0));
    emit table->customContextMenuRequested(rowArea.center());
    return offered;
  }

  inline static zembrel::test::TempDir* dir = nullptr;
  inline static std::string* original = nullptr;
  inline static std::vector<std::string>* rungs = nullptr;
  inline static std::string* odd = nullptr;
  zembrel::test::TempDir folder;
};

const std::vector<Row> kRows = {{0, 12, 2}, {12, 24, 0}, {24, 36, 1}, {36, 50, 2}};

TEST_F(LadderProjectTest, LoadsWritesTheFinalAndSavesTheLadderBack) {
  CMainDlg window;
  std::string project = Project(*rungs, kRows);
  std::string out = folder.File("final.avi");
  std::string saved = folder.File("saved.ini");
  std::string savedAgain = folder.File("saved_again.ini");
  test::RunAsMain(window, [&] {
    window.LoadProjectFrom(project);
    ASSERT_TRUE(window.HasLadder());
    ASSERT_EQ(window.Ladder().size(), 3u);
    ASSERT_EQ(window.List().RowCount(), 4);
    for (int r = 0; r < 4; ++r) {
      int movie = kRows[size_t(r)].movie;
      EXPECT_EQ(window.List().Cell(r, kColumnEncoding),
                LadderEncodingText(movie, (*rungs)[size_t(movie)]));
    }
    EXPECT_EQ(window.List().Cell(0, kColumnEncoding), "Movie 2: original_q31.avi");
    EXPECT_TRUE(Enabled(window, "startCreating"));
    EXPECT_FALSE(Enabled(window, "autoCreate"));
    EXPECT_FALSE(Enabled(window, "selectLow"));
    EXPECT_FALSE(Enabled(window, "selectFast"));

    test::ModalScript script;
    window.StartCreatingTo(out);
    ASSERT_TRUE(test::WaitUntilIdle(window));
    test::Pump(50);
    EXPECT_EQ(window.findChild<QLabel*>("status")->text(), "Writing Sucessfull!");
    EXPECT_TRUE(script.unexpected.empty()) << script.unexpected.front();

    ASSERT_TRUE(window.SaveProjectTo(saved));
    window.LoadProjectFrom(saved);
    EXPECT_EQ(window.List().RowCount(), 4);
    ASSERT_TRUE(window.SaveProjectTo(savedAgain));
  });

  EXPECT_EQ(zembrel::test::DecodeErrors(out), "");
  std::vector<std::vector<std::string>> sources;
  for (const std::string& rung : *rungs) sources.push_back(FrameMd5s(rung));
  std::vector<std::string> expected;
  for (const Row& row : kRows) {
    for (int frame = row.start; frame < row.end; ++frame)
      expected.push_back(sources[size_t(row.movie)][size_t(frame)]);
  }
  EXPECT_EQ(FrameMd5s(out), expected);

  CIniFile given, written;
  ASSERT_TRUE(given.Read(project));
  ASSERT_TRUE(written.Read(saved));
  ASSERT_NE(written.FindSection(kLadderSection), nullptr);
  EXPECT_EQ(*written.FindSection(kLadderSection), *given.FindSection(kLadderSection));
  // The rows' numbers; a start is written as the list shows it ("00").
  ASSERT_NE(written.FindSection(kLadderRowsSection), nullptr);
  const CIniFile::Section& rows = *written.FindSection(kLadderRowsSection);
  ASSERT_EQ(rows.size(), given.FindSection(kLadderRowsSection)->size());
  for (const auto& [key, value] : *given.FindSection(kLadderRowsSection)) {
    ASSERT_TRUE(rows.count(key)) << key;
    EXPECT_EQ(ParseFrameText(rows.at(key)), ParseFrameText(value)) << key;
  }
  EXPECT_EQ(zembrel::test::ReadFileBytes(savedAgain), zembrel::test::ReadFileBytes(saved));
}

// Frame -> the movies of the left and right screen, by default and with a
// pick; the last rung shows beside the one before it.
TEST_F(LadderProjectTest, TheScreensShowTheRowsMovieAndItsNextHigherRungOrThePicks) {
  CMainDlg window;
  std::string project = Project(*rungs, kRows);
  test::RunAsMain(window, [&] {
    window.LoadProjectFrom(project);
    auto* left = window.findChild<QComboBox*>("leftRung");
    auto* right = window.findChild<QComboBox*>("rightRung");
    ASSERT_TRUE(left && right);
    EXPECT_TRUE(left->isVisible());
    EXPECT_TRUE(right->isVisible());
    EXPECT_FALSE(window.findChild<QLabel*>("lowLabel")->isVisible());
    EXPECT_EQ(left->count(), 4);
    EXPECT_EQ(left->itemText(3), "Movie 2: original_q31.avi");
    auto* leftScreen = window.findChild<CAVIScreen*>("lowScreen");
    auto* rightScreen = window.findChild<CAVIScreen*>("fastScreen");
    // Each list stands over its screen, at any size of the window.
    for (QSize grow : {QSize(0, 0), QSize(300, 200), QSize(0, 0)}) {
      window.resize(window.minimumSize() + grow);
      test::Pump(20);
      for (auto [picker, screen] :
           {std::pair{left, leftScreen}, {right, window.findChild<CAVIScreen*>("fastScreen")}}) {
        EXPECT_EQ(picker->x(), screen->x());
        EXPECT_EQ(picker->width(), screen->width());
        EXPECT_LT(picker->geometry().bottom(), screen->geometry().top());
      }
    }
    // Tab reaches both lists, just before the movie controls. Focus is given
    // only within the active window.
    window.activateWindow();
    for (int i = 0; i < 200 && QApplication::activeWindow() != &window; ++i) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    ASSERT_EQ(QApplication::activeWindow(), &window);
    left->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), left);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(right->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), window.findChild<QPushButton*>("first"));

    struct Case {
      int steps;  // "Next Key" from the first frame
      int leftPick, rightPick;
      int left, right;
    };
    const Case cases[] = {
        {0, -1, -1, 2, 1}, {1, -1, -1, 0, 1}, {2, -1, -1, 1, 2},
        {2, 0, -1, 0, 2},  {2, -1, 0, 1, 0},  {1, 2, 2, 2, 2},
    };
    for (const Case& c : cases) {
      left->setCurrentIndex(c.leftPick + 1);
      right->setCurrentIndex(c.rightPick + 1);
      Click(window, "first");
      for (int s = 0; s < c.steps; ++s) Click(window, "nextKey");
      SCOPED_TRACE("frame " + std::to_string(window.CurrentFrame()));
      EXPECT_EQ(window.ScreenMovie(true), c.left);
      EXPECT_EQ(window.ScreenMovie(false), c.right);
      EXPECT_EQ(leftScreen->Movie(), window.Ladder()[size_t(c.left)].get());
      ASSERT_TRUE(test::WaitForPictures(window));
      EXPECT_FALSE(leftScreen->Frame().isNull());
      EXPECT_FALSE(rightScreen->Frame().isNull());
    }
    left->setCurrentIndex(0);
    right->setCurrentIndex(0);
    Click(window, "first");
    EXPECT_EQ(left->itemText(0), "Row: Movie 2: original_q31.avi");
    EXPECT_EQ(right->itemText(0), "Next rung: Movie 1: original_q8.avi");

    // Reset gives the screens back to LOW and FAST.
    Click(window, "reset");
    EXPECT_FALSE(window.HasLadder());
    EXPECT_FALSE(left->isVisible());
    EXPECT_TRUE(window.findChild<QLabel*>("lowLabel")->isVisible());
    EXPECT_EQ(leftScreen->Movie(), &window.LowMovie());
    EXPECT_EQ(rightScreen->Movie(), &window.FastMovie());
    EXPECT_TRUE(Enabled(window, "selectLow"));
  });
}

// Key-frame steps land on the frames that are key frames of every movie; the
// interval commands wait for one as they wait for a LOW key frame.
TEST_F(LadderProjectTest, TheNavigationStepsOverTheKeyFramesAllMoviesShare) {
  CMainDlg window;
  std::string project = Project({(*rungs)[0], *odd}, {});
  test::RunAsMain(window, [&] {
    window.LoadProjectFrom(project);
    ASSERT_TRUE(window.HasLadder());
    std::vector<int> visited;
    Click(window, "first");
    for (int s = 0; s < 4; ++s) {
      Click(window, "nextKey");
      visited.push_back(window.CurrentFrame());
    }
    EXPECT_EQ(visited, (std::vector<int>{24, 48, 49, 49}));
    visited.clear();
    for (int s = 0; s < 3; ++s) {
      Click(window, "prevKey");
      visited.push_back(window.CurrentFrame());
    }
    EXPECT_EQ(visited, (std::vector<int>{48, 24, 0}));
    for (int s = 0; s < 8; ++s) Click(window, "next");
    EXPECT_EQ(window.CurrentFrame(), 8);
    EXPECT_FALSE(Enabled(window, "addLow"));  // a key frame of one movie only
    Click(window, "last");
    EXPECT_EQ(window.CurrentFrame(), 49);
    EXPECT_TRUE(Enabled(window, "setEnd"));
  });
}

// The menu offers the ladder's movies with the row's checked; the row is
// built again from the one chosen, in its place.
TEST_F(LadderProjectTest, TheRightClickMenuSwitchesARowToAnotherMovieOfTheLadder) {
  CMainDlg window;
  std::string project = Project(*rungs, kRows);
  test::RunAsMain(window, [&] {
    window.LoadProjectFrom(project);
    std::vector<std::string> offered = RightClickMenu(window, 1, 2);
    EXPECT_EQ(offered,
              (std::vector<std::string>{"Movie 0: original_q2.avi [checked]",
                                        "Movie 1: original_q8.avi", "Movie 2: original_q31.avi"}));
    EXPECT_EQ(window.List().Values(1), (RowValues{12, 24, 2}));
    EXPECT_EQ(window.List().Cell(1, kColumnEncoding), "Movie 2: original_q31.avi");
    CAVIFile movie;
    ASSERT_TRUE(movie.Open((*rungs)[2]));
    std::optional<EncodingRow> built =
        BuildEncodingRow(movie, RowValues{12, 24, 2}, "Movie 2: original_q31.avi");
    ASSERT_TRUE(built);
    EXPECT_EQ(window.List().Row(1), *built);
    EXPECT_EQ(window.ScreenMovie(true), 2);  // frame 0's row is untouched

    window.SwitchRowMovie(0, 1);
    EXPECT_EQ(window.List().Values(0), (RowValues{0, 12, 1}));
    EXPECT_EQ(window.ScreenMovie(true), 1);
  });
}

// "Add as "low" part" adds from the left screen's movie, "Add as "fast"
// part" from the right screen's.
TEST_F(LadderProjectTest, TheAddCommandsTakeTheMoviesOfTheScreens) {
  CMainDlg window;
  std::string project = Project(*rungs, {});
  test::RunAsMain(window, [&] {
    window.LoadProjectFrom(project);
    ASSERT_EQ(window.List().RowCount(), 0);
    window.findChild<QComboBox*>("rightRung")->setCurrentIndex(3);
    for (const char* name :
         {"first", "setStart", "nextKey", "setEnd", "addLow", "nextKey", "setEnd", "addFast"}) {
      Click(window, name);
    }
    ASSERT_EQ(window.List().RowCount(), 2);
    EXPECT_EQ(window.List().Values(0), (RowValues{0, 12, 0}));
    EXPECT_EQ(window.List().Values(1), (RowValues{12, 24, 2}));
    EXPECT_EQ(window.List().Cell(1, kColumnEncoding), "Movie 2: original_q31.avi");
  });
}

// A movie of the ladder that does not open is told once; the screen that
// would show it says so, and a final whose rows need it is not written.
TEST_F(LadderProjectTest, AMovieThatDidNotOpenIsToldOnItsScreenAndNothingIsWritten) {
  CMainDlg window;
  std::string missing = folder.File("missing_q5.avi");
  std::string project = Project({(*rungs)[0], missing, (*rungs)[2]}, {{0, 12, 1}, {12, 50, 0}});
  std::string out = folder.File("final.avi");
  test::RunAsMain(window, [&] {
    test::ModalScript script;
    script.Answer(QMessageBox::Ok);
    window.LoadProjectFrom(project);
    test::Pump(50);
    ASSERT_EQ(script.answered.size(), 1u);
    EXPECT_NE(script.answered[0].find(missing), std::string::npos) << script.answered[0];
    ASSERT_EQ(window.List().RowCount(), 2);
    Click(window, "first");
    EXPECT_EQ(window.ScreenMovie(true), 1);
    auto* leftScreen = window.findChild<CAVIScreen*>("lowScreen");
    EXPECT_EQ(leftScreen->PlaceholderText(), "Movie 1: missing_q5.avi did not open.");
    EXPECT_EQ(RightClickMenu(window, 1, -1),
              (std::vector<std::string>{"Movie 0: original_q2.avi [checked]",
                                        "Movie 1: missing_q5.avi [disabled]",
                                        "Movie 2: original_q31.avi"}));
    EXPECT_EQ(window.List().Values(1), (RowValues{12, 50, 0}));
    Click(window, "nextKey");
    EXPECT_EQ(window.CurrentFrame(), 12);
    EXPECT_EQ(window.ScreenMovie(true), 0);
    EXPECT_NE(leftScreen->PlaceholderText(), "Movie 1: missing_q5.avi did not open.");

    test::ModalScript refusal;
    refusal.Answer(QMessageBox::Ok);
    window.StartCreatingTo(out);
    ASSERT_TRUE(test::WaitUntilIdle(window));
    test::Pump(50);
    EXPECT_NE(window.findChild<QLabel*>("status")->text(), "Writing Sucessfull!");
    EXPECT_FALSE(window.Job().GetOutcome().done);
  });
  EXPECT_FALSE(std::filesystem::exists(out));
}

// An AVI dropped on a screen would not be shown there: the user is told to
// reset the ladder first, and nothing changes.
TEST_F(LadderProjectTest, AnAviDroppedOnAScreenIsNotTaken) {
  CMainDlg window;
  std::string project = Project(*rungs, kRows);
  test::RunAsMain(window, [&] {
    window.LoadProjectFrom(project);
    test::ModalScript script;
    script.Answer(QMessageBox::Ok);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString((*rungs)[0]))});
    auto* screen = window.findChild<CAVIScreen*>("lowScreen");
    QPoint at = screen->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(screen, &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(screen, &drop);
    test::Pump(50);
    ASSERT_EQ(script.answered.size(), 1u);
    EXPECT_NE(script.answered[0].find("Reset the project to select a LOW or FAST movie."),
              std::string::npos)
        << script.answered[0];
    EXPECT_FALSE(window.LowMovie().IsOpen());
    EXPECT_TRUE(window.HasLadder());
  });
}

// Full Creation makes a LOW and a FAST movie and their rows: the project is
// theirs then, and a save keeps no ladder whose rows are gone.
TEST_F(LadderProjectTest, FullCreationLeavesTheLadderForItsLowAndFastMovies) {
  CMainDlg window;
  std::string project = Project(*rungs, kRows);
  std::string input = folder.File("clip.avi");
  std::filesystem::copy_file(*original, input);
  std::string saved = folder.File("saved.ini");
  test::RunAsMain(window, [&] {
    window.LoadProjectFrom(project);
    ASSERT_TRUE(window.HasLadder());
    test::ModalScript script;
    script.On<CFullCreationDlg>([&](CFullCreationDlg* dialog) {
      dialog->SetInput(input);
      EXPECT_TRUE(dialog->ChooseCodec(false));
      EXPECT_TRUE(dialog->ChooseCodec(true));
      dialog->findChild<QPushButton*>("startCreation")->click();
    });
    Click(window, "fullCreation");
    ASSERT_TRUE(test::WaitUntilIdle(window));
    EXPECT_TRUE(script.unexpected.empty()) << script.unexpected.front();
    EXPECT_FALSE(window.HasLadder());
    EXPECT_TRUE(window.LowMovie().IsOpen());
    EXPECT_EQ(window.findChild<CAVIScreen*>("lowScreen")->Movie(), &window.LowMovie());
    ASSERT_GT(window.List().RowCount(), 0);
    EXPECT_FALSE(IsLadderRow(window.List().Row(0)));
    ASSERT_TRUE(window.SaveProjectTo(saved));
  });
  CIniFile written;
  ASSERT_TRUE(written.Read(saved));
  EXPECT_EQ(written.FindSection(kLadderSection), nullptr);
  EXPECT_EQ(written.FindSection(kLadderRowsSection), nullptr);
}

}  // namespace
}  // namespace zembrel::ui
