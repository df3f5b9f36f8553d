// The main window's layout: every control where the template puts it at the
// start-up size, and where its anchor keeps it at larger sizes; the preview
// screens share the room left of "Commands"; the window cannot shrink.

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>

#include "support/low_fast_movies_support.h"
#include "support/test_support.h"
#include "ui/dialog_layout.h"
#include "ui/ui_test_support.h"

namespace zembrel::ui {
namespace {

// Checks how the main window and its layout arithmetic place controls. The kPlaced table gives a
// control id, a template rectangle and an anchor kind, and the window tests look up each live
// widget by that id. At start-up the rectangles are mapped from dialog units to pixels and
// compared with the real geometry; after a resize, Expected moves the geometry measured at
// start-up by the growth and that result is compared. The two preview screens are checked apart
// from the table, because they share the room between them. The last test feeds fixed numbers
// straight to ArrangedRect and LimitSize, without a window.
struct Placed {
  int id;
  QRect area;  // dialog units
  int kind;
};

// The template's controls and their anchor kinds.
const Placed kPlaced[] = {
    {1039, {435, 45, 75, 14}, kAnchorRightTop},
    {1069, {435, 195, 75, 14}, kAnchorRightBottom},
    {1023, {435, 25, 75, 14}, kAnchorRightTop},
    {1020, {435, 65, 75, 14}, kAnchorRightTop},
    {1021, {435, 85, 75, 14}, kAnchorRightTop},
    {1022, {435, 105, 75, 14}, kAnchorRightTop},
    {1019, {435, 125, 75, 14}, kAnchorRightTop},
    {1002, {435, 175, 75, 15}, kAnchorRightBottom},
    {1018, {435, 235, 75, 14}, kAnchorRightBottom},
    {1056, {425, 10, 95, 250}, kAnchorRightStretchTall},
    {1026, {211, 350, 269, 11}, kAnchorStretchBottom},
    {1028, {5, 351, 200, 8}, kAnchorLeftBottomToo},
    {1064, {485, 351, 34, 8}, kAnchorRightBottom},
    {1074, {425, 265, 95, 80}, kAnchorRightBottom},
    {1073, {435, 275, 80, 8}, kAnchorRightBottom},
    {1030, {435, 285, 75, 14}, kAnchorRightBottom},
    {1079, {435, 315, 75, 145}, kAnchorRightBottom},
    {1080, {435, 305, 48, 8}, kAnchorRightBottom},
    {1057, {5, 265, 515, 80}, kAnchorStretchBottom},
    {1009, {15, 275, 400, 69}, kAnchorStretchBottom},
    {1058, {5, 170, 410, 90}, kAnchorStretchBottom},
    {1014, {15, 240, 80, 14}, kAnchorLeftBottom},
    {1015, {105, 240, 80, 14}, kAnchorLeftBottom},
    {1004, {15, 220, 35, 14}, kAnchorLeftBottom},
    {1010, {60, 220, 35, 14}, kAnchorLeftBottom},
    {1011, {105, 220, 35, 14}, kAnchorLeftBottom},
    {1005, {150, 220, 35, 14}, kAnchorLeftBottom},
    {1012, {15, 200, 35, 14}, kAnchorLeftBottom},
    {1006, {60, 200, 35, 14}, kAnchorLeftBottom},
    {1007, {105, 200, 35, 14}, kAnchorLeftBottom},
    {1013, {150, 200, 35, 14}, kAnchorLeftBottom},
    {1025, {215, 200, 90, 14}, kAnchorLeftBottom},
    {1008, {371, 200, 35, 14}, kAnchorRightBottom},
    {1016, {371, 220, 35, 14}, kAnchorRightBottom},
    {1017, {371, 240, 35, 14}, kAnchorRightBottom},
    {1001, {65, 183, 345, 15}, kAnchorStretchBottom},
    {1059, {15, 185, 50, 8}, kAnchorLeftBottom},
    {1060, {315, 202, 55, 8}, kAnchorRightBottom},
    {1061, {315, 222, 55, 8}, kAnchorRightBottom},
    {1062, {315, 242, 55, 8}, kAnchorRightBottom},
};

// Where a control of `kind` placed at `start` in a window of `startSize` goes
// when the window grows by `grow`.
QRect Expected(const QRect& start, int kind, QSize grow) {
  // Both growths are in pixels, as is `start`. With a growth of 100x50, a kAnchorStretchBottom
  // control moves down 50 and its right edge goes out 100, while its left edge and height stay.
  int dx = grow.width();
  int dy = grow.height();
  switch (kind) {
    case kAnchorRightBottom:
      return start.translated(dx, dy);
    case kAnchorStretchBottom:
      return start.translated(0, dy).adjusted(0, 0, dx, 0);
    case kAnchorLeftBottom:
    case kAnchorLeftBottomToo:
      return start.translated(0, dy);
    case kAnchorRightTop:
      return start.translated(dx, 0);
    case kAnchorRightStretchTall:
      return start.translated(dx, 0).adjusted(0, 0, 0, dy);
    // No row of kPlaced gets here; a kind without a case is expected to stay put.
    default:
      return start;
  }
}

// The closed drop-down list is one line high (its template height is the open
// list's), and a label may be wider than the template where its text needs it.
QRect Comparable(int id, QRect area, const QWidget* control) {
  if (id == 1079) area.setHeight(0);
  if (qobject_cast<const QLabel*>(control)) area.setWidth(control->width());
  // A button left of its room grows with its text.
  if (qobject_cast<const QPushButton*>(control)) area.setWidth(control->width());
  return area;
}

class MainWindowLayoutTest : public ::testing::Test {
 protected:
  // Qt needs the application object before any widget, and each test builds its own CMainDlg after
  // this.
  void SetUp() override { test::Application(); }
};

TEST_F(MainWindowLayoutTest, AtStartUpEveryControlStandsWhereTheTemplatePutsIt) {
  CMainDlg window;
  test::RunAsMain(window, [&] {
    test::Pump();
    const DialogUnits& units = window.Units();
    EXPECT_EQ(window.size(), units.Map(QRect(0, 0, 528, 366)).size());
    for (const Placed& placed : kPlaced) {
      QWidget* control = window.Control(placed.id);
      EXPECT_EQ(Comparable(placed.id, control->geometry(), control),
                Comparable(placed.id, units.Map(placed.area), control))
          << placed.id;
      EXPECT_GE(control->width(), units.Map(placed.area).width()) << placed.id;
    }
    // The screens have the template's proportions, both the same size.
    for (auto [id, area] :
         {std::pair{1000, QRect(5, 15, 200, 150)}, std::pair{1003, QRect(215, 15, 200, 150)}}) {
      EXPECT_EQ(window.Control(id)->geometry(), units.Map(area)) << id;
    }
  });
}

TEST_F(MainWindowLayoutTest, GrowingKeepsEachAnchorAndSharesTheRoomBetweenTheScreens) {
  // Width alone, height alone, both, then a large odd growth: 413 pixels do not halve evenly, yet
  // the two screens must still come out the same size.
  const QSize grows[] = {{100, 0}, {0, 50}, {100, 50}, {413, 271}};
  CMainDlg window;
  test::RunAsMain(window, [&] {
    test::Pump();
    QSize startSize = window.size();
    std::map<int, QRect> start;
    // The baseline is the real geometry, so label widths and the drop-down's closed height are
    // already in it and Comparable is not needed.
    for (const Placed& placed : kPlaced) start[placed.id] = window.Control(placed.id)->geometry();
    QRect lowScreen = window.Control(1000)->geometry();
    for (QSize grow : grows) {
      SCOPED_TRACE(testing::Message() << "grown by " << grow.width() << "x" << grow.height());
      // Each growth counts from the start-up size, not from the previous step, so Expected takes
      // `grow` as the whole difference.
      window.resize(startSize + grow);
      test::Pump();
      // Expected assumes the full growth took place; if it did not, the assertion leaves the
      // lambda before the geometry checks.
      ASSERT_EQ(window.size(), startSize + grow);
      for (const Placed& placed : kPlaced) {
        EXPECT_EQ(window.Control(placed.id)->geometry(),
                  Expected(start[placed.id], placed.kind, grow))
            << placed.id;
      }
      QRect low = window.Control(1000)->geometry();
      QRect fast = window.Control(1003)->geometry();
      EXPECT_EQ(low.topLeft(), lowScreen.topLeft());
      EXPECT_EQ(low.size(), fast.size());
      // Control 1063 has no row in kPlaced; its left edge must follow the second screen's as the
      // shared width changes.
      EXPECT_EQ(fast.x(), window.Control(1063)->x());
      EXPECT_EQ(fast.y(), low.y());
      // The screens reach down to "Movie Control" and across to "Commands".
      EXPECT_LT(low.right(), fast.left());
      // QRect::right() is the last pixel inside the rectangle, so the strict comparison lets
      // neighbours touch but not overlap.
      EXPECT_LT(fast.right(), window.Control(1056)->x());
      EXPECT_LT(low.bottom(), window.Control(1058)->y());
      // The screens take up all of the height gained.
      EXPECT_EQ(low.height(), lowScreen.height() + grow.height());
    }
    // Going back to the start-up size must restore every rectangle exactly, so no rounding may
    // build up over the resizes.
    window.resize(startSize);
    test::Pump();
    for (const Placed& placed : kPlaced) {
      EXPECT_EQ(window.Control(placed.id)->geometry(), start[placed.id]) << placed.id;
    }
    EXPECT_EQ(window.Control(1000)->geometry(), lowScreen);
  });
}

TEST_F(MainWindowLayoutTest, TheWindowDoesNotShrinkBelowItsStartUpSize) {
  CMainDlg window;
  test::RunAsMain(window, [&] {
    QSize startSize = window.size();
    // Too narrow, too low, then both: each must end at the start-up size.
    for (QSize smaller : {startSize - QSize(50, 0), startSize - QSize(0, 40), QSize(200, 100)}) {
      window.resize(smaller);
      test::Pump();
      EXPECT_EQ(window.size(), startSize);
    }
    // The axes are limited independently: the width is held at its minimum while the height still
    // gains its 30 pixels.
    window.resize(startSize.width() - 30, startSize.height() + 30);
    test::Pump();
    EXPECT_EQ(window.size(), QSize(startSize.width(), startSize.height() + 30));
  });
}

struct ArrangeCase {
  int kind;
  QRect expected;  // in a 300x200 client area
};

// The arithmetic on its own: a control registered at 10,20 40x30 in a client
// area of 200x100 (right distance 150, bottom 50).
TEST(DialogLayoutTest, EachKindKeepsItsDistances) {
  CLayoutItem item;
  // Left, top, right, bottom: 200 - 10 - 40 leaves 150 on the right, and 100 - 20 - 30 leaves 50
  // below.
  item.margins = Margins{10, 20, 150, 50};
  item.aspectRatio = 40.0 / 30.0;
  // In 300x200, keeping the right distance gives x = 300 - 150 - 40 = 110, and keeping the bottom
  // one gives y = 200 - 50 - 30 = 120. Stretching gives a width of 300 - 10 - 150 = 140 or a
  // height of 200 - 20 - 50 = 130. Keeping the aspect takes the height of 130 and a width of 130 *
  // 40 / 30, cut to 173. Kind 9 must return the rectangle passed in.
  const ArrangeCase cases[] = {
      {kAnchorRightBottom, {110, 120, 40, 30}},  {kAnchorStretchBottom, {10, 120, 140, 30}},
      {kAnchorLeftBottom, {10, 120, 40, 30}},    {kAnchorStretchTallLeft, {10, 20, 40, 130}},
      {kAnchorLeftBottomToo, {10, 120, 40, 30}}, {kAnchorStretchBoth, {10, 20, 140, 130}},
      {kAnchorRightTop, {110, 20, 40, 30}},      {kAnchorRightStretchTall, {110, 20, 40, 130}},
      {kAnchorKeepAspect, {10, 20, 173, 130}},   {9, {10, 20, 40, 30}},
  };
  for (const ArrangeCase& c : cases) {
    item.kind = c.kind;
    EXPECT_EQ(ArrangedRect(item, QSize(300, 200), QRect(10, 20, 40, 30)), c.expected) << c.kind;
  }
  QSize proposed(150, 50);
  // LimitSize raises its first argument in place and returns false when it had to, here from
  // 150x50 to 200x100.
  EXPECT_FALSE(LimitSize(proposed, QSize(200, 100), true, true, true));
  EXPECT_EQ(proposed, QSize(200, 100));
  QSize zero(0, 0);
  // A size of 0x0 is accepted although it is below the minimum.
  EXPECT_TRUE(LimitSize(zero, QSize(200, 100), true, true, true));
}

// A project of eight rows: at the start-up size the first six show whole,
// the first from the top, with no scroll bar across them.
TEST_F(MainWindowLayoutTest, TheEncodingListShowsSixRowsAtTheStartUpSize) {
  const zembrel::test::LowFastMovies& movies = zembrel::test::GetLowFastMovies();
  zembrel::test::TempDir folder;
  std::string ini =
      "[Movie Settings]\r\nLow-File=" + movies.low + "\r\nFast-File=" + movies.fast + "\r\n";
  for (int row = 0; row < 8; ++row) {
    std::string n = std::to_string(row);
    ini += "StartFrame" + n + "=" + std::to_string(25 * row) + "\r\nEndFrame" + n + "=" +
           std::to_string(25 * row + 25) + "\r\nCodec" + n + "=LOW\r\n";
  }
  std::string project = folder.File("eight.ini");
  zembrel::test::WriteFileBytes(project, {ini.begin(), ini.end()});
  CMainDlg window;
  test::RunAsMain(window, [&] {
    window.LoadProjectFrom(project);
    test::Pump();
    auto* table = window.findChild<QTableView*>("encodingList");
    ASSERT_EQ(table->model()->rowCount(), 8);
    EXPECT_EQ(table->rowViewportPosition(0), 0);
    EXPECT_LE(table->rowViewportPosition(5) + table->rowHeight(5), table->viewport()->height());
    EXPECT_FALSE(table->horizontalScrollBar()->isVisible());
  });
}

}  // namespace
}  // namespace zembrel::ui
