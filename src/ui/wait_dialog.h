#pragma once

// Shown while the full creation compresses, over the main window and moving
// with it, but not modal: the priority box and "Pause" stay usable. The job
// ends it with 0; any key in it asks whether to abort, and OK ends it with 1.

#include <QDialog>
#include <functional>

namespace zembrel::ui {

class CWaitDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CWaitDlg(QWidget* parent);

  // Shows the dialog; `ended` is called with the result once it ends.
  void Start(std::function<void(int)> ended);
  // Ends the dialog when it is shown, or the next Start at once.
  void End(int result);
  bool IsWaiting() const { return ended_ != nullptr; }
  // "Abort Compression! Are you sure?"; true for OK. The dialog stays.
  bool AbortConfirmed();
  // Hides the dialog without a result (the window closes).
  void Dismiss();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CentreOverParent();

  std::function<void(int)> ended_;
  bool endedEarly_ = false;
  // The user ended it: the job's own end, still to come, is not the next run's.
  bool endedByUser_ = false;
  int earlyResult_ = 0;
};

}  // namespace zembrel::ui
