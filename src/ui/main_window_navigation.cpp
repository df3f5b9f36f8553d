// Movie navigation: the moves through both movies, the interval marks and
// RefreshControls, which brings screens, boxes and commands in line.

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTableView>

#include "ui/avi_popup.h"
#include "ui/avi_screen.h"
#include "ui/main_window.h"
#include "ui/ui_text.h"

namespace zembrel::ui {

// The current frame is kept in the project settings, not taken from the slider; frame starts at 0
// for a project that stores none.
int CMainDlg::CurrentFrame() const {
  int32_t frame = 0;
  live_.GetInt(kSliderSection, kSliderValueKey, frame);
  return frame;
}

// The slider runs over frame numbers, so 250 frames give 0 to 249; an empty movie gives 0 to 0
// instead of a negative end.
void CMainDlg::SetSliderRange(int length) { slider_->setRange(0, std::max(length - 1, 0)); }

// The frame must be stored before RefreshControls, which reads it back through CurrentFrame, while
// SelectRowAtFrame reads the slider. Pass false for setSlider only when the slider already stands
// on the frame.
void CMainDlg::MoveTo(int frame, bool setSlider) {
  if (setSlider) slider_->setValue(frame);
  live_.SetInt(kSliderSection, kSliderValueKey, frame);
  RefreshControls(true);
  SelectRowAtFrame();
}

void CMainDlg::OnFirst() { MoveTo(0); }

void CMainDlg::OnLast() { MoveTo(MovieLength() - 1); }

void CMainDlg::OnPrev() {
  int p = slider_->value();
  if (p >= 1) MoveTo(p - 1);
}

void CMainDlg::OnNext() {
  int p = slider_->value();
  if (p < MovieLength() - 1) MoveTo(p + 1);
}

void CMainDlg::OnPrevKey() {
  int p = slider_->value();
  if (p >= MovieLength()) return;
  int key = PrevStepKey(p);
  MoveTo(key < 0 ? 0 : key);
}

// With no key frame ahead the move ends on the last frame: in a movie of 250 frames whose last key
// is 240, a step from 240 goes to 249.
void CMainDlg::OnNextKey() {
  int p = slider_->value();
  int n = MovieLength();
  if (p >= n - 1) return;
  int key = NextStepKey(p);
  MoveTo(key < 0 ? n - 1 : key);
}

void CMainDlg::OnSliderReleased() { MoveTo(slider_->value(), false); }

void CMainDlg::OnSetStart() {
  int p = slider_->value();
  // Start never passes End: with marks 0 and 100, setting Start at 150 gives 150 and 150, an empty
  // interval.
  start_ = p;
  if (p > end_) end_ = p;
  RefreshControls(false);
}

// On the last frame the interval takes it in: End is one past it.
void CMainDlg::OnSetEnd() {
  int p = slider_->value();
  end_ = p;
  if (start_ > p) start_ = p;
  // In a movie of 250 frames, End set on frame 249 becomes 250.
  if (end_ == MovieLength() - 1) end_ = MovieLength();
  RefreshControls(false);
}

void CMainDlg::RedrawMovies(int frame) {
  // This may put other movies on the screens and popups, so it comes before they are given the
  // frame.
  if (HasLadder()) FollowLadderRow(frame);
  for (CAVIScreen* screen : {lowScreen_, fastScreen_}) {
    screen->SetCurrentFrame(frame);
    // A hidden screen still gets the frame number but is not drawn; the popups below do the same.
    if (!screen->isHidden()) screen->ShowCurrentFrame();
  }
  for (CAVIPopupDlg* popup : {lowPopup_.get(), fastPopup_.get()}) {
    popup->SetCurrentFrame(frame);
    if (!popup->isVisible()) continue;
    popup->ShowCurrentFrame();
    // The title is set at each redraw because a ladder row can change the popup's movie.
    popup->SetTitle(PathToQt(popup->Movie()->GetFileName()));
  }
}

void CMainDlg::EnableCommands() {
  int cur = CurrentFrame();
  // An interval may begin or end only on a key frame; the last frame is let through as well, so
  // that a part can reach the end of the movie.
  bool keyOk = IsStepKey(cur) || cur == MovieLength() - 1;
  for (const char* name : {"setStart", "setEnd", "addLow", "addFast"}) {
    buttons_[name]->setEnabled(keyOk && !busy_);
  }
  // Creating works from LOW and FAST or from a ladder alone, but "autoCreate" needs both LOW and
  // FAST open.
  bool bothOpen = low_.IsOpen() && fast_.IsOpen();
  bool ladderOpen = HasLadder() && MovieLength() > 0;
  buttons_["startCreating"]->setEnabled((bothOpen || ladderOpen) && !busy_);
  buttons_["autoCreate"]->setEnabled(bothOpen && !busy_);
  for (const char* name :
       {"loadProject", "reset", "saveProject", "fullCreation", "mergeAvis", "recentProjects"}) {
    buttons_[name]->setEnabled(!busy_);
  }
  // A ladder's screens show its own movies.
  for (const char* name : {"selectFast", "selectLow"}) {
    buttons_[name]->setEnabled(!busy_ && !HasLadder());
  }
}

// Callers pass false when only the marks or rows changed, which saves drawing the same pictures
// again.
void CMainDlg::RefreshControls(bool redraw) {
  int cur = CurrentFrame();
  if (redraw) RedrawMovies(cur);
  currentBox_->setText(QString::number(cur));
  startBox_->setText(QString::number(start_));
  endBox_->setText(QString::number(end_));
  EnableCommands();
}

// The keypad keys step frames wherever the focus is and then go on as usual;
// the other navigation keys act only where no control uses them itself.
bool CMainDlg::HandleNavigationKey(QObject* watched, QKeyEvent* key) {
  // Both keypad cases return false although they have moved the frame, so the event filter passes
  // the key on to its widget.
  bool keypad = key->modifiers() & Qt::KeypadModifier;
  if (keypad && key->key() == Qt::Key_Minus) {
    OnPrev();
    return false;
  }
  if (keypad && key->key() == Qt::Key_Plus) {
    OnNext();
    return false;
  }
  if (watched == slider_ || watched == table_ || qobject_cast<QLineEdit*>(watched)) return false;
  switch (key->key()) {
    case Qt::Key_Left:
      OnPrev();
      return true;
    case Qt::Key_Right:
      OnNext();
      return true;
    case Qt::Key_PageUp:
      OnPrevKey();
      return true;
    case Qt::Key_PageDown:
      OnNextKey();
      return true;
    case Qt::Key_Home:
      OnFirst();
      return true;
    case Qt::Key_End:
      OnLast();
      return true;
    default:
      return false;
  }
}

bool CMainDlg::eventFilter(QObject* watched, QEvent* event) {
  if (HandleDragEvent(watched, event)) return true;
  if (event->type() == QEvent::KeyPress) {
    // Seen once, by the widget the key goes to first, not again as it
    // travels up to the parents.
    auto* widget = qobject_cast<QWidget*>(watched);
    // With no focused widget the window itself counts as the first receiver, so the keys still
    // work.
    QWidget* first = QApplication::focusWidget() ? QApplication::focusWidget() : this;
    if (widget && widget == first && widget->window() == this) {
      auto* key = static_cast<QKeyEvent*>(event);
      // Asked before the navigation keys, which leave every other key of the table to the table
      // itself.
      if (watched == table_ && (key->key() == Qt::Key_Delete || key->key() == Qt::Key_Backspace)) {
        OnListDelete();
        return true;
      }
      if (HandleNavigationKey(watched, key)) return true;
    }
  }
  // No return here: the table still handles the mouse event itself afterwards.
  if (watched == table_->viewport()) ListMouseEvent(event);
  if (watched == slider_ && event->type() == QEvent::MouseButtonRelease) {
    bool handled = QDialog::eventFilter(watched, event);
    OnSliderReleased();
    return handled;
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace zembrel::ui
