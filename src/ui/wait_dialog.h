#pragma once

// Shown while the full creation compresses. The job ends it with 0; any key
// asks whether to abort, and OK ends it with 1.

#include <QDialog>

namespace zembrel::ui {

class CWaitDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CWaitDlg(QWidget* parent = nullptr);

  // Ends the dialog when it runs, or the next run at once.
  void End(int result);
  int exec() override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  bool ended_ = false;
  int endResult_ = 0;
};

}  // namespace zembrel::ui
