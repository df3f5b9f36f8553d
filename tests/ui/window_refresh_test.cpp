// The window follows every change of the open movies (a failed open
// included), the list's double click on an empty part, and the text of a
// screen whose movie is open but has no frame to draw. The window runs as the
// program runs it.

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "support/low_fast_movies_support.h"
#include "support/test_support.h"
#include "ui/avi_screen.h"
#include "ui/ui_test_support.h"

namespace zembrel::ui {
namespace {

bool Enabled(CMainDlg& window, const char* name) {
  return window.findChild<QPushButton*>(name)->isEnabled();
}

QString Box(CMainDlg& window, const char* name) {
  return window.findChild<QLineEdit*>(name)->text();
}

// Dark pixels inside the screen's frame: the placeholder text is drawn dark on
// the window's light background.
int DarkPixels(CAVIScreen* screen) {
  QImage image = screen->grab(screen->contentsRect()).toImage();
  int dark = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) dark += qGray(image.pixel(x, y)) < 80;
  }
  return dark;
}

void OpenBoth(CMainDlg& window) {
  const zembrel::test::LowFastMovies& movies = zembrel::test::GetLowFastMovies();
  window.SelectMovie(true, movies.low);
  window.SelectMovie(false, movies.fast);
}

class WindowRefreshTest : public ::testing::Test {
 protected:
  void SetUp() override { test::Application(); }
};

TEST_F(WindowRefreshTest, AFailedOpenLeavesTheWindowAsForAClosedMovie) {
  zembrel::test::TempDir folder;
  std::string broken = folder.File("broken.avi");
  zembrel::test::WriteFileBytes(broken, {'R', 'I', 'F', 'F', 9, 9, 9, 9, 'A', 'V', 'I', ' '});
  struct Case {
    bool low;
  };
  for (Case c : {Case{true}, Case{false}}) {
    SCOPED_TRACE(c.low ? "LOW" : "FAST");
    CMainDlg window;
    test::ModalScript script;
    script.Answer(QMessageBox::Ok);
    test::RunAsMain(window, [&] {
      OpenBoth(window);
      auto* screen = window.findChild<CAVIScreen*>(c.low ? "lowScreen" : "fastScreen");
      ASSERT_TRUE(test::WaitForPictures(window));
      ASSERT_FALSE(screen->Frame().isNull());
      ASSERT_TRUE(Enabled(window, "startCreating"));
      window.SelectMovie(c.low, broken);
      test::Pump();
      EXPECT_EQ(script.answered.size(), 1u);
      EXPECT_FALSE((c.low ? window.LowMovie() : window.FastMovie()).IsOpen());
      EXPECT_TRUE(screen->Frame().isNull());
      EXPECT_GT(DarkPixels(screen), 0) << "the screen asks for a movie again";
      EXPECT_FALSE(Enabled(window, "startCreating"));
      EXPECT_FALSE(Enabled(window, "autoCreate"));
      // Without a LOW movie no frame is a key frame.
      EXPECT_EQ(Enabled(window, "addLow"), !c.low);
    });
  }
}

TEST_F(WindowRefreshTest, AnOpenMovieWithoutAFrameToDrawLeavesItsScreenEmpty) {
  CMainDlg window;
  test::RunAsMain(window, [&] {
    window.SelectMovie(false, zembrel::test::GetLowFastMovies().fast);
    auto* screen = window.findChild<CAVIScreen*>("fastScreen");
    ASSERT_TRUE(test::WaitForPictures(window));
    EXPECT_FALSE(screen->Frame().isNull());
    // No LOW movie: "Last" goes to frame -1, which the FAST movie cannot draw.
    window.findChild<QPushButton*>("last")->click();
    ASSERT_TRUE(test::WaitForPictures(window));
    EXPECT_EQ(window.CurrentFrame(), -1);
    EXPECT_EQ(DarkPixels(screen), 0) << "no text asks for a movie that is open";
    EXPECT_GT(DarkPixels(window.findChild<CAVIScreen*>("lowScreen")), 0);
  });
}

TEST_F(WindowRefreshTest, ADoubleClickMarksTheRowOrOnAnEmptyPartSetsEverythingToZero) {
  CMainDlg window;
  test::RunAsMain(window, [&] {
    OpenBoth(window);
    for (const char* name : {"setStart", "nextKey", "nextKey", "setEnd", "addLow", "nextKey",
                             "setEnd", "addFast", "nextKey"}) {
      window.findChild<QPushButton*>(name)->click();
    }
    ASSERT_EQ(window.List().RowCount(), 2);
    auto* table = window.findChild<QTableView*>("encodingList");
    QWidget* viewport = table->viewport();
    struct Case {
      const char* where;
      QPoint point;
      int mark;  // Start, End and the current frame after the double click
      int end;
    };
    const Case cases[] = {
        {"second row", table->visualRect(table->model()->index(1, 0)).center(), 50, 75},
        {"below the rows", QPoint(10, viewport->height() - 4), 0, 0},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.where);
      QTest::mouseDClick(window.windowHandle(), Qt::LeftButton, {},
                         viewport->mapTo(&window, c.point));
      EXPECT_EQ(window.StartMark(), c.mark);
      EXPECT_EQ(window.EndMark(), c.end);
      EXPECT_EQ(window.CurrentFrame(), c.mark);
      EXPECT_EQ(Box(window, "currentFrame"), QString::number(c.mark));
      EXPECT_EQ(Box(window, "startFrame"), QString::number(c.mark));
      EXPECT_EQ(Box(window, "endFrame"), QString::number(c.end));
    }
    EXPECT_TRUE(table->selectionModel()->selectedRows().isEmpty());
  });
}

TEST_F(WindowRefreshTest, TheListHeadingsAreLeftAligned) {
  CMainDlg window;
  auto* table = window.findChild<QTableView*>("encodingList");
  for (int column = 0; column < kColumnCount; ++column) {
    auto alignment = Qt::Alignment(
        table->model()->headerData(column, Qt::Horizontal, Qt::TextAlignmentRole).toInt());
    if (alignment == Qt::Alignment()) alignment = table->horizontalHeader()->defaultAlignment();
    EXPECT_EQ(alignment & Qt::AlignHorizontal_Mask, Qt::AlignLeft) << column;
  }
}

}  // namespace
}  // namespace zembrel::ui
