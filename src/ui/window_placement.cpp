/*
 * Computes a frame rectangle beside the owner from plain rectangles, then applies it to a real
 * window, adding the frame's size before and removing it after.
 */
#include "ui/window_placement.h"

#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace zembrel::ui {

QRect BesideOwner(const QRect& owner, const QSize& size, int minimumWidth, const QRect& screen) {
  int right = screen.right() - owner.right();
  int left = owner.left() - screen.left();
  int width = size.width();
  int x = 0;
  if (right >= width) {
    x = owner.right() + 1;
  } else if (left >= width) {
    x = owner.left() - width;
  } else {
    // With 200 pixels free right and 300 left, a width of 400 and minimum of 350 give 350 at the
    // screen's left edge, covering 50 of the owner.
    width = std::max(std::max(right, left), std::min(minimumWidth, width));
    x = right >= left ? std::min(owner.right() + 1, screen.right() + 1 - width)
                      : std::max(owner.left() - width, screen.left());
  }
  // Capping the height first keeps the clamp's upper bound from falling below its lower one.
  int height = std::min(size.height(), screen.height());
  int y = std::clamp(owner.top(), screen.top(), screen.bottom() + 1 - height);
  return QRect(x, y, width, height);
}

void PlaceBesideOwner(QWidget& window, const QWidget& owner) {
  QScreen* screen = owner.screen();
  if (!screen) return;
  // The window manager's frame is not known before the window is shown: that
  // of the owner stands in for it.
  QSize frame = owner.frameGeometry().size() - owner.geometry().size();
  QRect placed =
      BesideOwner(owner.frameGeometry(), window.size() + frame,
                  window.minimumSizeHint().width() + frame.width(), screen->availableGeometry());
  // resize() excludes the frame, while move() positions it.
  window.resize(placed.size() - frame);
  window.move(placed.topLeft());
}

}  // namespace zembrel::ui
