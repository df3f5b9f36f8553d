// The popup views, with the window run as the program runs it: a click on a
// screen opens its popup over the screen at the movie's own size, and the
// popup takes the user's clicks and keys although the main window is modal.

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <QWindow>

#include "support/low_fast_movies_support.h"
#include "ui/avi_popup.h"
#include "ui/avi_screen.h"
#include "ui/ui_test_support.h"

namespace zembrel::ui {
namespace {

// Input as the window system delivers it, so that modality applies.
void ClickWidget(QWidget* widget, Qt::MouseButton button = Qt::LeftButton) {
  // The event goes to the top-level QWindow, and Qt itself finds the widget under the point and
  // drops the event if a modal window blocks it. Sent straight to the widget, it would skip that
  // check. The window must have been shown before, or it has no handle.
  QWidget* top = widget->window();
  QPoint inTop = widget->mapTo(top, widget->rect().center());
  QTest::mouseClick(top->windowHandle(), button, {}, inTop);
}

void Key(QWidget* window, int key) { QTest::keyClick(window->windowHandle(), Qt::Key(key)); }

// A way to close the popup; the text serves as the trace label when a case fails.
struct CloseCase {
  const char* how;
  std::function<void(CAVIPopupDlg&)> close;
};

const CloseCase kCloseCases[] = {
    {"left click", [](CAVIPopupDlg& popup) { ClickWidget(&popup); }},
    {"Escape", [](CAVIPopupDlg& popup) { Key(&popup, Qt::Key_Escape); }},
    {"Enter", [](CAVIPopupDlg& popup) { Key(&popup, Qt::Key_Return); }},
    {"close box", [](CAVIPopupDlg& popup) { popup.windowHandle()->close(); }},
};

class PopupViewTest : public ::testing::Test {
 protected:
  void SetUp() override { test::Application(); }

  // Opens both movies and clicks the LOW screen; the popup is then open.
  CAVIPopupDlg& OpenLowPopup(CMainDlg& window) {
    const zembrel::test::LowFastMovies& movies = zembrel::test::GetLowFastMovies();
    window.SelectMovie(true, movies.low);
    window.SelectMovie(false, movies.fast);
    // Lets pending layout and show events run, so that the click below is aimed at the screen's
    // settled position.
    test::Pump();
    ClickWidget(window.findChild<CAVIScreen*>("lowScreen"));
    test::Pump();
    // The pictures may still be on their way here; a test that looks at one has to call
    // WaitForPictures itself.
    return window.Popup(true);
  }
};

TEST_F(PopupViewTest, OpensOverItsScreenAtTheMovieSizeAndBelongsToTheWindow) {
  CMainDlg window;
  test::RunAsMain(window, [&] {
    auto* screen = window.findChild<CAVIScreen*>("lowScreen");
    // Read before the popup opens, since the screen is hidden from then on.
    QPoint screenCorner = screen->mapToGlobal(QPoint(0, 0));
    CAVIPopupDlg& popup = OpenLowPopup(window);
    ASSERT_TRUE(popup.isVisible());
    EXPECT_TRUE(screen->isHidden());
    EXPECT_EQ(popup.size(), QSize(64, 48));  // the movie's frame size
    // The position is compared with the window frame included, the size above without it: the
    // frame's corner lies on the screen's corner, and the picture area has the movie's size.
    EXPECT_EQ(popup.frameGeometry().topLeft(), screenCorner);
    EXPECT_EQ(popup.windowTitle().toStdString(), zembrel::test::GetLowFastMovies().low);
    ASSERT_NE(popup.windowHandle(), nullptr);
    // Qt does not block a window whose transient parent is the modal window, so this link is what
    // lets the popup receive clicks and keys.
    EXPECT_EQ(popup.windowHandle()->transientParent(), window.windowHandle());
    ASSERT_TRUE(test::WaitForPictures(window));
    EXPECT_FALSE(popup.Frame().isNull());
  });
}

TEST_F(PopupViewTest, EveryWayOfClosingGivesTheScreenBack) {
  for (const CloseCase& how : kCloseCases) {
    SCOPED_TRACE(how.how);
    // A new window for each case, so that no popup state carries over from the way of closing
    // before it.
    CMainDlg window;
    test::RunAsMain(window, [&] {
      CAVIPopupDlg& popup = OpenLowPopup(window);
      ASSERT_TRUE(popup.isVisible());
      how.close(popup);
      test::Pump();
      EXPECT_FALSE(popup.isVisible());
      auto* screen = window.findChild<CAVIScreen*>("lowScreen");
      EXPECT_TRUE(screen->isVisible());
      ASSERT_TRUE(test::WaitForPictures(window));
      EXPECT_FALSE(screen->Frame().isNull());
    });
  }
}

TEST_F(PopupViewTest, RightClickRestoresTheMovieSizeAtHome) {
  CMainDlg window;
  test::RunAsMain(window, [&] {
    CAVIPopupDlg& popup = OpenLowPopup(window);
    QPoint home = popup.frameGeometry().topLeft();
    // Both position and size are changed, so the right click has to restore the two of them. 200
    // by 150 is also not the movie's 4:3 size of 64 by 48.
    popup.setGeometry(popup.x() + 30, popup.y() + 20, 200, 150);
    test::Pump();
    ClickWidget(&popup, Qt::RightButton);
    test::Pump();
    // Unlike the left click, the right one must leave the popup open.
    EXPECT_TRUE(popup.isVisible());
    EXPECT_EQ(popup.size(), QSize(64, 48));
    EXPECT_EQ(popup.frameGeometry().topLeft(), home);
  });
}

TEST_F(PopupViewTest, MovingOnUpdatesTheOpenPopupAndTheScreenBehindIt) {
  CMainDlg window;
  test::RunAsMain(window, [&] {
    CAVIPopupDlg& popup = OpenLowPopup(window);
    // Without this wait `before` could be a null image, and the comparison below would pass as
    // soon as the first picture came.
    ASSERT_TRUE(test::WaitForPictures(window));
    QImage before = popup.Frame();
    ClickWidget(window.findChild<QPushButton*>("nextKey"));
    // The frame number changes at once, ahead of the decoded picture, so it is checked before the
    // wait and the pictures after it.
    EXPECT_EQ(window.CurrentFrame(), 25);
    ASSERT_TRUE(test::WaitForPictures(window));
    EXPECT_NE(popup.Frame(), before);
    EXPECT_EQ(popup.CurrentFrame(), 25);
    Key(&popup, Qt::Key_Escape);
    test::Pump();
    // No move follows the closing, so the screen can have frame 25 just because it is kept in step
    // with the popup.
    EXPECT_EQ(window.findChild<CAVIScreen*>("lowScreen")->CurrentFrame(), 25);
  });
}

TEST_F(PopupViewTest, APopupWithoutAMovieTakesTheScreenRectangle) {
  CMainDlg window;
  test::RunAsMain(window, [&] {
    test::Pump();
    auto* screen = window.findChild<CAVIScreen*>("fastScreen");
    // Measured while the screen is still visible and after the pump, when the layout is final.
    // With no movie there is no frame size, and this rectangle stands in for it.
    QRect area(screen->mapToGlobal(QPoint(0, 0)), screen->size());
    ClickWidget(screen);
    test::Pump();
    CAVIPopupDlg& popup = window.Popup(false);
    ASSERT_TRUE(popup.isVisible());
    EXPECT_EQ(popup.frameGeometry().topLeft(), area.topLeft());
    EXPECT_EQ(popup.size(), area.size());
    // Closing must give the screen back here too, although there is no picture to show on it.
    ClickWidget(&popup);
    test::Pump();
    EXPECT_TRUE(screen->isVisible());
  });
}

}  // namespace
}  // namespace zembrel::ui
