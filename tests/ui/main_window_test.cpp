/*
 * Drives a real main window through its named buttons and public calls, then reads the outcome
 * back from its text boxes, its list and the files it writes. The helpers build on each other:
 * movies have to be open before rows can be marked and added, and a job has to be waited for
 * before its file is examined. The expected numbers rest on the support movies, which have 300
 * frames (0 to 299) with a key frame every 25.
 */
#include "ui/main_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <chrono>
#include <thread>

#include "support/low_fast_movies_support.h"
#include "support/test_support.h"
#include "ui/avi_screen.h"
#include "ui/ui_test_support.h"

namespace zembrel::ui {
namespace {

// GoogleTest constructs a new fixture for each test, so no marks, rows or open movies carry over.
// Enabled and Box need a name that exists in the window; Click reports a missing one.
class MainWindowTest : public ::testing::Test {
 protected:
  // Qt requires the application object before the first widget is constructed, so the window
  // cannot be a member that is built with the fixture.
  void SetUp() override {
    test::Application();
    window_ = std::make_unique<CMainDlg>();
  }

  // A failed ASSERT leaves just this helper, and the calling test runs on. Qt's click() does
  // nothing on a disabled button, so a closed gate shows up later as an unchanged frame or a
  // missing row.
  void Click(const char* name) {
    QPushButton* button = window_->findChild<QPushButton*>(name);
    ASSERT_NE(button, nullptr) << name;
    button->click();
  }
  bool Enabled(const char* name) { return window_->findChild<QPushButton*>(name)->isEnabled(); }
  QString Box(const char* name) { return window_->findChild<QLineEdit*>(name)->text(); }

  void OpenBoth() {
    const zembrel::test::LowFastMovies& movies = zembrel::test::GetLowFastMovies();
    window_->SelectMovie(true, movies.low);
    window_->SelectMovie(false, movies.fast);
    ASSERT_TRUE(window_->LowMovie().IsOpen());
    ASSERT_TRUE(window_->FastMovie().IsOpen());
  }

  // Rows 0..50 from LOW and 50..75 from FAST, marked with the navigation.
  void AddTwoRows() {
    // "setStart" is pressed once: adding a row moves the start mark to that row's end. The clicks
    // go to frames 0, 25 and 50, which gives LOW 0..50, then to 75, which gives FAST 50..75.
    Click("first");
    Click("setStart");
    Click("nextKey");
    Click("nextKey");
    Click("setEnd");
    Click("addLow");
    Click("nextKey");
    Click("setEnd");
    Click("addFast");
  }

  // The job ends the busy state from the worker; its calls are served here.
  void WaitUntilIdle() {
    // The limit turns a job that never ends into a failed assertion below instead of a test that
    // hangs.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (window_->IsBusy() && std::chrono::steady_clock::now() < deadline) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    ASSERT_FALSE(window_->IsBusy());
  }

  std::unique_ptr<CMainDlg> window_;
};

// The thread count starts at one per core and is what the next job uses.
TEST_F(MainWindowTest, TheThreadCountGoesToTheJob) {
  auto* threads = window_->findChild<QSpinBox*>("threadCount");
  ASSERT_NE(threads, nullptr);
  // The standard lets hardware_concurrency() return 0 when the number is unknown; the window is
  // then expected to show 1.
  unsigned cores = std::thread::hardware_concurrency();
  EXPECT_EQ(threads->value(), cores > 0 ? int(cores) : 1);
  EXPECT_EQ(window_->Job().threadCount.load(), threads->value());
  threads->setValue(3);
  // No job is started here: a change in the spin box has to reach the job's count at once.
  EXPECT_EQ(window_->Job().threadCount.load(), 3);
  threads->setValue(0);
  EXPECT_EQ(window_->Job().threadCount.load(), 1) << "at least one";
}

TEST_F(MainWindowTest, StartsIdleWithNothingToCreate) {
  test::RunAsMain(*window_, [&] {
    EXPECT_EQ(Box("currentFrame"), "0");
    EXPECT_EQ(Box("finalSize"), "0,000 KBytes");
    // Open movies enable this button, not rows: the navigation test finds it enabled right after
    // OpenBoth, with the list still empty.
    EXPECT_FALSE(Enabled("startCreating"));
    EXPECT_FALSE(Enabled("autoCreate"));
    EXPECT_TRUE(Enabled("reset"));
    // The blank at the end belongs to the caption, since the language file's PersonalMainText is
    // appended directly after it.
    EXPECT_EQ(window_->windowTitle(), "Zembrel 1.4 ");
    auto* screen = window_->findChild<CAVIScreen*>("lowScreen");
    EXPECT_EQ(screen->PlaceholderText(), "Please select your DivX Movie encoded with LOW!!");
    EXPECT_EQ(window_->findChild<QPushButton*>("startCreating")->text(), "Start Creation");
  });
}

TEST_F(MainWindowTest, NavigationMovesByKeyFramesAndGatesTheAddButtons) {
  test::RunAsMain(*window_, [&] {
    OpenBoth();
    EXPECT_TRUE(Enabled("startCreating"));
    EXPECT_TRUE(Enabled("addLow"));
    ASSERT_TRUE(test::WaitForPictures(*window_));
    EXPECT_FALSE(window_->findChild<CAVIScreen*>("lowScreen")->Frame().isNull());
    struct Step {
      const char* button;
      int frame;
      bool addEnabled;
    };
    // Key frames every 25 frames; past the last one (275) "Next Key" goes to the last frame.
    const Step steps[] = {{"next", 1, false},     {"nextKey", 25, true},  {"next", 26, false},
                          {"prevKey", 25, true},  {"last", 299, true},    {"prevKey", 275, true},
                          {"next", 276, false},   {"nextKey", 299, true}, {"nextKey", 299, true},
                          {"prevKey", 275, true}, {"nextKey", 299, true}, {"prev", 298, false},
                          {"prevKey", 275, true}, {"prev", 274, false},   {"first", 0, true},
                          {"prev", 0, true}};
    // Each step starts from the frame the one before it left, so the order of the table matters.
    // Adding is allowed on key frames and on the last frame: 25 and 299 enable the buttons, 26 and
    // 298 do not. Both ends hold: "nextKey" at 299 and "prev" at 0 stay where they are.
    for (const Step& step : steps) {
      Click(step.button);
      EXPECT_EQ(window_->CurrentFrame(), step.frame) << step.button;
      EXPECT_EQ(Box("currentFrame"), QString::number(step.frame)) << step.button;
      EXPECT_EQ(Enabled("addLow"), step.addEnabled) << step.button;
      EXPECT_EQ(Enabled("addFast"), step.addEnabled) << step.button;
    }
    // A row's end is exclusive, so marking the last frame, 299, has to give 300; otherwise that
    // frame could never be part of a row.
    Click("last");
    Click("setEnd");
    EXPECT_EQ(Box("endFrame"), "300");
  });
}

TEST_F(MainWindowTest, AddedRowsShowTheirSizeAndSurviveAProject) {
  test::RunAsMain(*window_, [&] {
    OpenBoth();
    AddTwoRows();
    // A reference to the window's own list, so the same name shows it emptied by "reset" and
    // filled again by loading.
    EncodingList& rows = window_->List();
    ASSERT_EQ(rows.RowCount(), 2);
    // Start frames are padded to three digits, end frames are not: 50 reads "050" as a start and
    // "50" as an end.
    EXPECT_EQ(rows.Cell(0, kColumnStartFrame), "000");
    EXPECT_EQ(rows.Cell(0, kColumnEndFrame), "50");
    EXPECT_EQ(rows.Cell(0, kColumnEncoding), "Low Encoding");
    EXPECT_EQ(rows.Cell(1, kColumnStartFrame), "050");
    EXPECT_EQ(rows.Cell(1, kColumnEndFrame), "75");
    EXPECT_EQ(rows.Cell(1, kColumnEncoding), "Fast Encoding");
    EXPECT_EQ(window_->StartMark(), 75);
    std::string size = FinalSizeText(SumRowSizes(rows));
    EXPECT_NE(size, "0,000 KBytes");
    EXPECT_EQ(Box("finalSize").toStdString(), size);

    if (const char* shot = std::getenv("ZEMBREL_SCREENSHOT")) window_->grab().save(shot);

    zembrel::test::TempDir folder;
    std::string project = folder.File("project.ini");
    ASSERT_TRUE(window_->SaveProjectTo(project));
    // The rows are copied out because "reset" empties the list they are later compared with.
    std::vector<EncodingRow> saved;
    for (int i = 0; i < rows.RowCount(); ++i) saved.push_back(rows.Row(i));
    Click("reset");
    EXPECT_EQ(rows.RowCount(), 0);
    EXPECT_FALSE(window_->LowMovie().IsOpen());
    EXPECT_EQ(Box("finalSize"), "0,000 KBytes");
    window_->LoadProjectFrom(project);
    ASSERT_EQ(rows.RowCount(), 2);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(rows.Row(i), saved[size_t(i)]);
    EXPECT_TRUE(window_->LowMovie().IsOpen());
    EXPECT_TRUE(window_->FastMovie().IsOpen());
    EXPECT_EQ(Box("finalSize").toStdString(), size);
  });
}

TEST_F(MainWindowTest, StartCreatingWritesTheRowsAndEndsIdle) {
  test::RunAsMain(*window_, [&] {
    OpenBoth();
    AddTwoRows();
    zembrel::test::TempDir folder;
    std::string out = folder.File("final.avi");
    window_->StartCreatingTo(out);
    // The call returns while the job is still running, so the busy state can be checked here
    // before any event is served.
    EXPECT_TRUE(window_->IsBusy());
    EXPECT_FALSE(Enabled("startCreating"));
    EXPECT_FALSE(Enabled("addLow"));
    EXPECT_TRUE(Enabled("next"));
    WaitUntilIdle();
    EXPECT_TRUE(Enabled("startCreating"));
    EXPECT_TRUE(Enabled("reset"));
    EXPECT_EQ(window_->findChild<QLabel*>("status")->text(), "Writing Sucessfull!");
    EXPECT_EQ(window_->findChild<QLabel*>("percent")->text(), "100 %");
    // One packet for each frame: 50 from 0..50 and 25 from 50..75, as both ends are exclusive.
    EXPECT_EQ(zembrel::test::ProbePackets(out, 0).size(), 75u);
    EXPECT_EQ(zembrel::test::DecodeErrors(out), "");
  });
}

}  // namespace
}  // namespace zembrel::ui
