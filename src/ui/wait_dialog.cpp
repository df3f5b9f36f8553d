#include "ui/wait_dialog.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QVBoxLayout>

namespace zembrel::ui {

CWaitDlg::CWaitDlg(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
  auto* text = new QLabel("Please wait until compression is done (ESC for Abort)...", this);
  text->setAlignment(Qt::AlignCenter);
  text->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text);
  setModal(true);
}

void CWaitDlg::End(int result) {
  if (isVisible()) {
    done(result);
    return;
  }
  ended_ = true;
  endResult_ = result;
}

int CWaitDlg::exec() {
  if (ended_) {
    ended_ = false;
    return endResult_;
  }
  return QDialog::exec();
}

void CWaitDlg::keyPressEvent(QKeyEvent* event) {
  QMessageBox::StandardButton answer = QMessageBox::question(
      this, "Zembrel", "Abort Compression! Are you sure?", QMessageBox::Ok | QMessageBox::Cancel);
  if (answer == QMessageBox::Ok) done(1);
  event->accept();
}

// Only the job or the abort question end the dialog.
void CWaitDlg::closeEvent(QCloseEvent* event) { event->ignore(); }

}  // namespace zembrel::ui
