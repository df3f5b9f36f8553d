// Zembrel's window: the main dialog, run modally; the program ends with it.
// Files named on the command line (or passed by the desktop) open in it.

#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <cstring>

#include "ui/command_line.h"
#include "ui/main_window.h"

namespace {

// --help and --version need no display, so they are answered before Qt starts.
int AnswerWithoutWindow(const zembrel::ui::LaunchRequest& request) {
  if (request.help) {
    std::fputs(zembrel::ui::LaunchUsage("zembrel").c_str(), stdout);
    return 0;
  }
  std::printf("zembrel %s\n", ZEMBREL_VERSION);  // as zembrel-cli and GNU tools print it
  return 0;
}

QStringList ArgumentsOf(int argc, char** argv) {
  QStringList arguments;
  for (int i = 1; i < argc; ++i) arguments.append(QString::fromLocal8Bit(argv[i]));
  return arguments;
}

}  // namespace

int main(int argc, char** argv) {
  zembrel::ui::LaunchRequest early = zembrel::ui::ParseLaunchArguments(ArgumentsOf(argc, argv));
  if (early.help || early.version) return AnswerWithoutWindow(early);

  QApplication application(argc, argv);
  // Qt has taken its own options out of argv.
  zembrel::ui::LaunchRequest request =
      zembrel::ui::ParseLaunchArguments(application.arguments().mid(1));
  if (!request.usageError.empty()) {
    std::fprintf(stderr, "zembrel: %s\n%s", request.usageError.c_str(),
                 zembrel::ui::LaunchUsage("zembrel").c_str());
    return 2;
  }
  zembrel::ui::CMainDlg window;
  QTimer::singleShot(0, &window,
                     [&window, &request] { zembrel::ui::OpenLaunchFiles(window, request.files); });
  window.exec();
  return 0;
}
