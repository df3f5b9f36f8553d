#include "ui/wait_dialog.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QVBoxLayout>

namespace zembrel::ui {

// A tool window of the main window: the window manager keeps it above the
// main window only, not above the user's other programs.
CWaitDlg::CWaitDlg(QWidget* parent) : QDialog(parent, Qt::Tool | Qt::FramelessWindowHint) {
  auto* text = new QLabel("Please wait until compression is done (ESC for Abort)...", this);
  text->setAlignment(Qt::AlignCenter);
  text->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text);
  setModal(false);
  setObjectName("waitDialog");
  parent->installEventFilter(this);
}

void CWaitDlg::Start(std::function<void(int)> ended) {
  endedByUser_ = false;
  if (endedEarly_) {
    endedEarly_ = false;
    ended(earlyResult_);
    return;
  }
  ended_ = std::move(ended);
  adjustSize();
  CentreOverParent();
  show();
}

void CWaitDlg::End(int result) {
  if (!ended_ && endedByUser_) {
    endedByUser_ = false;
    return;
  }
  if (!ended_) {
    endedEarly_ = true;
    earlyResult_ = result;
    return;
  }
  std::function<void(int)> ended = std::move(ended_);
  ended_ = nullptr;
  hide();
  // From the event loop: the job that ends the dialog waits for this call to
  // return, and what follows may start the job again.
  QMetaObject::invokeMethod(
      this, [ended, result] { ended(result); }, Qt::QueuedConnection);
}

void CWaitDlg::Dismiss() {
  ended_ = nullptr;
  endedEarly_ = false;
  hide();
}

bool CWaitDlg::AbortConfirmed() {
  return QMessageBox::question(parentWidget(), "Zembrel", "Abort Compression! Are you sure?",
                               QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

void CWaitDlg::keyPressEvent(QKeyEvent* event) {
  event->accept();
  if (IsWaiting() && AbortConfirmed()) {
    End(1);
    endedByUser_ = true;
  }
}

// Only the job or the abort question end the dialog.
void CWaitDlg::closeEvent(QCloseEvent* event) { event->ignore(); }

bool CWaitDlg::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && isVisible() &&
      (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
    CentreOverParent();
  }
  return QDialog::eventFilter(watched, event);
}

void CWaitDlg::CentreOverParent() {
  QWidget* parent = parentWidget();
  QRect frame = parent->geometry();
  move(frame.center() - QPoint(width() / 2, height() / 2));
}

}  // namespace zembrel::ui
