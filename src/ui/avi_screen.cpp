#include "ui/avi_screen.h"

#include <QMouseEvent>
#include <QPainter>

#include "media/cavi_file.h"
#include "ui/ui_text.h"

namespace zembrel::ui {

CAVIScreen::CAVIScreen(QWidget* parent) : FrameView(parent) {
  setFrameStyle(QFrame::Panel | QFrame::Sunken);
  setLineWidth(2);
  setMinimumSize(80, 60);
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  // The popup replaces the screen without the other screen taking its room.
  policy.setRetainSizeWhenHidden(true);
  setSizePolicy(policy);
}

QString CAVIScreen::PlaceholderText() const {
  if (!instead_.isEmpty()) return instead_;
  return textSource_ ? Ui(textSource_()) : QString();
}

void CAVIScreen::paintEvent(QPaintEvent* event) {
  FrameView::paintEvent(event);
  // An open movie whose frame cannot be drawn leaves the screen empty: the
  // text asks for a movie, and there is one.
  if (Movie() && Movie()->IsOpen()) return;
  QPainter painter(this);
  painter.drawText(contentsRect().adjusted(4, 4, -4, -4), Qt::AlignCenter | Qt::TextWordWrap,
                   PlaceholderText());
}

void CAVIScreen::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) emit clicked();
  FrameView::mousePressEvent(event);
}

// Shown again after its popup: the frame may have moved on meanwhile.
void CAVIScreen::showEvent(QShowEvent* event) {
  FrameView::showEvent(event);
  ShowCurrentFrame();
}

}  // namespace zembrel::ui
