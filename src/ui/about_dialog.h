/*
 * A dialog with the program's name, version and key help.
 */
#pragma once

#include <QDialog>

namespace zembrel::ui {

class CAboutDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CAboutDlg(QWidget* parent = nullptr);
};

}  // namespace zembrel::ui
