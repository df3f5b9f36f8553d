/*
 * Measures the text against the widget's present width, paints a shortened copy when it does not
 * fit, and answers tooltip events with the whole text. Painting and tooltip both rest on IsElided,
 * which is worked out anew at each call, so a resize or a new text needs no notice.
 */
#include "ui/eliding_widgets.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QToolTip>

namespace zembrel::ui {
namespace {

// The whole text, then the widget's own tooltip, when the text is cut.
bool ShowWholeText(QWidget* widget, QEvent* event, const QString& text, bool elided) {
  // False hands the event on to the base class, which shows the widget's ordinary tooltip.
  if (event->type() != QEvent::ToolTip || !elided) return false;
  QString tip = text;
  if (!widget->toolTip().isEmpty()) tip += "\n" + widget->toolTip();
  QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), tip, widget);
  return true;
}

}  // namespace

// What the style puts around the text: frame, margins, a menu's arrow.
int ElidingButton::WholeTextWidth() const {
  QStyleOptionButton option;
  initStyleOption(&option);
  QRect contents = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
  // The surroundings are what the style leaves of the present width: a button 100 wide with
  // contents of 90 has 10 around its text.
  int around = width() - contents.width();
  if (menu()) around += style()->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, this);
  return fontMetrics().horizontalAdvance(text()) + around;
}

bool ElidingButton::IsElided() const { return WholeTextWidth() > width(); }

void ElidingButton::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionButton option;
  initStyleOption(&option);
  if (IsElided()) {
    // Subtracting the text's advance leaves the surroundings alone: 100 - (130 - 120) gives 90 for
    // the text. A button narrower than its surroundings would give a negative room, hence the
    // floor of 0 below.
    int room = width() - (WholeTextWidth() - fontMetrics().horizontalAdvance(text()));
    option.text = fontMetrics().elidedText(text(), Qt::ElideRight, std::max(room, 0));
  }
  painter.drawControl(QStyle::CE_PushButton, option);
}

bool ElidingButton::event(QEvent* event) {
  if (ShowWholeText(this, event, text(), IsElided())) return true;
  return QPushButton::event(event);
}

int ElidingLabel::WholeTextWidth() const {
  return fontMetrics().horizontalAdvance(text()) + 2 * (frameWidth() + margin());
}

bool ElidingLabel::IsElided() const { return WholeTextWidth() > width(); }

void ElidingLabel::paintEvent(QPaintEvent* event) {
  // A wrapping label breaks its text over lines, so QLabel paints it.
  if (!IsElided() || wordWrap()) {
    QLabel::paintEvent(event);
    return;
  }
  QPainter painter(this);
  // contentsRect already leaves out the frame, so just the margin is still to come off.
  QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
  QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, room.width());
  style()->drawItemText(&painter, room, int(alignment()), palette(), isEnabled(), shown,
                        foregroundRole());
}

bool ElidingLabel::event(QEvent* event) {
  if (ShowWholeText(this, event, text(), IsElided())) return true;
  return QLabel::event(event);
}

}  // namespace zembrel::ui
