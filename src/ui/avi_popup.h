#pragma once

// The popup view of one movie: a top-level window that opens over its preview
// screen at the movie's own frame size and replaces the screen until it is
// closed (left click, close box, Escape or Enter). A right click restores the
// frame size at the place it was opened.

#include <QRect>
#include <QString>

#include "ui/frame_view.h"

namespace zembrel::ui {

class CAVIScreen;

class CAVIPopupDlg : public FrameView {
  Q_OBJECT

 public:
  // A window of its own that belongs to `owner` (the main window).
  explicit CAVIPopupDlg(QWidget* owner);

  void SetScreen(CAVIScreen* screen) { screen_ = screen; }
  // `area` in global coordinates: the screen's rectangle.
  void ShowAt(const QRect& area);
  void SetTitle(const QString& title);
  const QRect& HomeRect() const { return home_; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void GiveBackScreen();

  CAVIScreen* screen_ = nullptr;
  QRect home_;
  QString title_;
  bool pressed_ = false;
};

}  // namespace zembrel::ui
