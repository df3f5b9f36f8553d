// Zembrel's window: the main dialog, run modally; the program ends with it.

#include <QApplication>

#include "ui/main_window.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  zembrel::ui::CMainDlg window;
  window.exec();
  return 0;
}
