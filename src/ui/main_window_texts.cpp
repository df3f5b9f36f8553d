// The window's texts in any language: a control whose text is wider than the
// template's room grows to the right where the next control leaves room, and
// cuts the rest of its text at its end (the whole text in its tooltip).

#include <QGroupBox>
#include <algorithm>

#include "ui/eliding_widgets.h"
#include "ui/main_window.h"

namespace zembrel::ui {
namespace {

int WholeTextWidth(const QWidget* control) {
  if (auto* button = qobject_cast<const ElidingButton*>(control)) return button->WholeTextWidth();
  if (auto* label = qobject_cast<const ElidingLabel*>(control)) return label->WholeTextWidth();
  return 0;
}

bool SameRow(const QRect& a, const QRect& b) {
  return a.top() < b.bottom() && b.top() < a.bottom();
}

}  // namespace

bool CMainDlg::LoadLanguageFile(const std::string& path) {
  if (!texts_.Load(path)) return false;
  RegisterLanguageTable();
  texts_.ApplyTexts();
  layout_.ArrangeAll();
  ArrangeScreens();
  FitControls();
  return true;
}

// Controls that keep their left edge grow to the right, from their width at
// start-up, as far as the next control in their row and their group box
// leave room; the others keep their width and cut their texts.
void CMainDlg::FitControls() {
  int gap = units_.X(3);
  for (auto& [control, startWidth] : growable_) {
    int wanted = WholeTextWidth(control);
    QRect area = control->geometry();
    area.setWidth(startWidth);
    if (wanted <= area.width()) {
      control->resize(startWidth, area.height());
      continue;
    }
    int limit = width() - units_.X(5);
    for (auto& [otherId, other] : controls_) {
      QRect room = other->geometry();
      if (qobject_cast<QGroupBox*>(other)) {
        if (room.contains(area.topLeft())) limit = std::min(limit, room.right() - units_.X(4));
      } else if (other != control && room.left() > area.left() && SameRow(room, area) &&
                 !other->isHidden()) {
        limit = std::min(limit, room.left() - gap);
      }
    }
    control->resize(std::clamp(wanted, area.width(), std::max(limit - area.left(), area.width())),
                    area.height());
  }
}

}  // namespace zembrel::ui
