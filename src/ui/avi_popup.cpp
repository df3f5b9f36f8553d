/*
 * Swaps a preview screen for a window of its own and back. ShowAt places, sizes and shows the
 * popup, and the ways of closing it meet in GiveBackScreen, which hides it and shows the screen
 * again.
 */
#include "ui/avi_popup.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>

#include "media/cavi_file.h"
#include "ui/avi_screen.h"

namespace zembrel::ui {

CAVIPopupDlg::CAVIPopupDlg(QWidget* owner)
    : FrameView(owner, Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint) {
  setFrameStyle(QFrame::NoFrame);
  setWindowTitle(QString());
  setFocusPolicy(Qt::StrongFocus);
  hide();
}

void CAVIPopupDlg::SetTitle(const QString& title) {
  title_ = title;
  setWindowTitle(title);
}

// The window's client area gets the frame's size and its outer top-left
// corner lands on the area's, kept on the desktop.
void CAVIPopupDlg::ShowAt(const QRect& area) {
  home_ = area;
  if (isMaximized() || isMinimized()) showNormal();
  // The -1 rectangle stands for "no movie" and leads to the size of the screen's area; a frame of
  // 0, 0, 640, 480 gives 640 by 480.
  FrameRect frame = Movie() ? Movie()->GetFrameRect() : FrameRect{-1, -1, -1, -1};
  if (frame.right < 1 || frame.bottom < 1) {
    resize(area.size());
  } else {
    resize(frame.right - frame.left, frame.bottom - frame.top);
  }
  move(std::max(area.left(), 0), std::max(area.top(), 0));
  show();
  raise();
  activateWindow();
  setWindowTitle(title_);
  ShowCurrentFrame();
}

void CAVIPopupDlg::mousePressEvent(QMouseEvent* event) {
  // The screen emits clicked on the press, so the popup may already be open when that button is
  // released; without this flag, the release could close it at once.
  if (event->button() == Qt::LeftButton) pressed_ = true;
  FrameView::mousePressEvent(event);
}

// Only a press that began inside closes the popup.
void CAVIPopupDlg::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    if (pressed_) GiveBackScreen();
    pressed_ = false;
  } else if (event->button() == Qt::RightButton) {
    ShowAt(home_);
  }
  FrameView::mouseReleaseEvent(event);
}

void CAVIPopupDlg::keyPressEvent(QKeyEvent* event) {
  int key = event->key();
  if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
    GiveBackScreen();
    return;
  }
  FrameView::keyPressEvent(event);
}

void CAVIPopupDlg::closeEvent(QCloseEvent* event) {
  event->accept();
  GiveBackScreen();
}

void CAVIPopupDlg::GiveBackScreen() {
  pressed_ = false;
  hide();
  if (screen_) screen_->show();
}

}  // namespace zembrel::ui
