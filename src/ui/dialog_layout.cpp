/*
 * Converts dialog-unit rectangles to pixels and moves controls when their dialog changes size.
 * AddControl measures a control's margins once, so it must run while the dialog still has its
 * designed size. ArrangeAll then passes those margins, the dialog's present size and the control's
 * present geometry to ArrangedRect and applies the result. The minimum size is a separate path:
 * SetMinimumSize stores it and LimitWindowPos checks proposed sizes against it.
 */
#include "ui/dialog_layout.h"

#include <QFontMetrics>
#include <QWidget>
#include <cmath>

namespace zembrel::ui {

DialogUnits DialogUnits::Of(const QFont& font) {
  QFontMetrics metrics(font);
  // Summing all 52 letters and rounding gives the average width: a sum of 312 gives 312 / 26 = 12,
  // then (12 + 1) / 2 = 6.
  int letters = metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  return DialogUnits{std::max(1, (letters / 26 + 1) / 2), std::max(1, metrics.height())};
}

int DialogUnits::X(int units) const { return int(std::lround(units * baseWidth / 4.0)); }

int DialogUnits::Y(int units) const { return int(std::lround(units * baseHeight / 8.0)); }

QRect DialogUnits::Map(const QRect& units) const {
  // Sizes are differences of mapped edges, so adjoining rectangles still meet after rounding. With
  // a base width of 6, x 1 and width 1 give edges 2 and 3, hence 1 pixel, although X(1) alone is
  // 2.
  int left = X(units.x());
  int top = Y(units.y());
  return QRect(left, top, X(units.x() + units.width()) - left, Y(units.y() + units.height()) - top);
}

QRect ArrangedRect(const CLayoutItem& item, QSize client, QRect current) {
  const Margins& m = item.margins;
  int W = client.width();
  int H = client.height();
  int w = current.width();
  int h = current.height();
  int stretchedWidth = W - m.left - m.right;
  int stretchedHeight = H - m.top - m.bottom;
  switch (item.kind) {
    case kAnchorRightBottom:
      // In a client 400 wide, a right margin of 10 and a control 80 wide give a left edge of 400 -
      // 10 - 80 = 310.
      return QRect(W - m.right - w, H - m.bottom - h, w, h);
    case kAnchorStretchBottom:
      return QRect(m.left, H - m.bottom - h, stretchedWidth, h);
    case kAnchorLeftBottom:
    case kAnchorLeftBottomToo:
      return QRect(m.left, H - m.bottom - h, w, h);
    case kAnchorStretchTallLeft:
      return QRect(m.left, m.top, w, stretchedHeight);
    case kAnchorStretchBoth:
      return QRect(m.left, m.top, stretchedWidth, stretchedHeight);
    case kAnchorRightTop:
      return QRect(W - m.right - w, m.top, w, h);
    case kAnchorRightStretchTall:
      return QRect(W - m.right - w, m.top, w, stretchedHeight);
    case kAnchorKeepAspect:
      // The width follows the stretched height and is truncated, so a ratio of 1.5 at height 101
      // gives 151; the right margin plays no part.
      return QRect(m.left, m.top, int(item.aspectRatio * stretchedHeight), stretchedHeight);
    default:
      return current;
  }
}

bool LimitSize(QSize& proposed, QSize minimum, bool limitWidth, bool limitHeight, bool apply) {
  // A 0 by 0 proposal is accepted unchanged, even with `apply`.
  if (proposed.isNull()) return true;
  bool acceptable = true;
  if (limitWidth && proposed.width() < minimum.width()) {
    acceptable = false;
    if (apply) proposed.setWidth(minimum.width());
  }
  if (limitHeight && proposed.height() < minimum.height()) {
    acceptable = false;
    if (apply) proposed.setHeight(minimum.height());
  }
  return acceptable;
}

void CDialogLayout::SetMinimumSize(QWidget* dialog, bool limitWidth, bool limitHeight, int minWidth,
                                   int minHeight) {
  limitWidth_ = limitWidth;
  limitHeight_ = limitHeight;
  minWidth_ = minWidth;
  minHeight_ = minHeight;
  recorded_ = dialog->size();
}

QSize CDialogLayout::MinimumSize() const {
  return QSize(minWidth_ < 0 ? recorded_.width() : minWidth_,
               minHeight_ < 0 ? recorded_.height() : minHeight_);
}

bool CDialogLayout::LimitWindowPos(QSize& proposed, bool apply) const {
  return LimitSize(proposed, MinimumSize(), limitWidth_, limitHeight_, apply);
}

Margins CDialogLayout::MeasureMargins(const QWidget* dialog, const QWidget* control) {
  QRect area = control->geometry();
  // QRect::right() is x + width - 1, so it would make this margin one pixel too large.
  return Margins{area.x(), area.y(), dialog->width() - (area.x() + area.width()),
                 dialog->height() - (area.y() + area.height())};
}

void CDialogLayout::AddControl(QWidget* dialog, QWidget* control, int kind) {
  // Registering a control again overwrites its entry with newly measured margins.
  CLayoutItem& item = items_[control];
  item.control = control;
  item.dialog = dialog;
  item.kind = kind;
  item.margins = MeasureMargins(dialog, control);
  item.clientRect = control->rect();
  item.aspectRatio =
      item.clientRect.height() > 0 ? double(item.clientRect.width()) / item.clientRect.height() : 1;
}

void CDialogLayout::ArrangeAll() {
  for (const auto& [control, item] : items_) ArrangeControl(item);
}

void CDialogLayout::ArrangeControl(const CLayoutItem& item) {
  QRect target = ArrangedRect(item, item.dialog->size(), item.control->geometry());
  item.control->setGeometry(target);
}

}  // namespace zembrel::ui
