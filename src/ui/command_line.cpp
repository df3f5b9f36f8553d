/*
 * Sorts the program's arguments into options and files, then hands the files to the main window.
 * Parsing only fills a LaunchRequest and opens nothing, so the caller can deal with help, version
 * or a usage error before OpenLaunchFiles needs a window.
 */
#include "ui/command_line.h"

#include <QFileInfo>
#include <QMessageBox>

#include "ui/main_window.h"
#include "ui/ui_text.h"

namespace zembrel::ui {
namespace {

bool IsProjectFile(const std::string& path) {
  return QFileInfo(PathToQt(path)).suffix().compare("ini", Qt::CaseInsensitive) == 0;
}

}  // namespace

LaunchRequest ParseLaunchArguments(const QStringList& arguments) {
  LaunchRequest request;
  bool onlyFiles = false;
  for (const QString& argument : arguments) {
    // After the first "--" everything is a file, even a name such as "-h.avi" or a second "--".
    if (!onlyFiles && argument == "--") {
      onlyFiles = true;
    } else if (!onlyFiles && (argument == "--help" || argument == "-h")) {
      request.help = true;
    } else if (!onlyFiles && argument == "--version") {
      // A lone "-" is no option and falls through to the files.
      request.version = true;
    } else if (!onlyFiles && argument.startsWith('-') && argument.size() > 1) {
      // Keeps the first unknown option only; parsing goes on.
      if (request.usageError.empty())
        request.usageError = "unknown option " + argument.toStdString();
    } else {
      request.files.push_back(PathFromQt(QFileInfo(argument).absoluteFilePath()));
    }
  }
  return request;
}

std::string LaunchUsage(const std::string& programName) {
  return "Usage: " + programName +
         " [PROJECT.ini | LOW.avi [FAST.avi]]\n"
         "Builds a compact AVI from a low-motion (LOW) and a fast-motion (FAST) encoding of one\n"
         "movie, taking each key-frame interval from one of them.\n"
         "\n"
         "  PROJECT.ini   loads the project, as \"Load Project Settings\" does\n"
         "  LOW.avi       selects the LOW movie, as \"Select \"low\" Movie\" does\n"
         "  FAST.avi      selects the FAST movie, as \"Select \"fast\" Movie\" does\n"
         "  -h, --help    prints this text and exits\n"
         "  --version     prints the version and exits\n"
         "\n"
         "Qt's own options (-platform, -style, -display, ...) work as in every Qt program.\n"
         "zembrel-cli runs the same jobs without the window.\n";
}

void OpenLaunchFiles(CMainDlg& window, const std::vector<std::string>& files) {
  std::vector<std::string> left;
  // Only the first file decides: if it is a project, all files after it are left over, movies
  // included.
  bool project = !files.empty() && IsProjectFile(files.front());
  if (project) {
    window.LoadProjectFrom(files.front());
    left.assign(files.begin() + 1, files.end());
  } else {
    size_t movies = 0;
    for (const std::string& file : files) {
      if (movies < 2 && !IsProjectFile(file)) {
        // The first movie is LOW, the second FAST. For a.avi, x.ini, b.avi the project is left
        // over and b.avi still becomes FAST.
        window.SelectMovie(movies++ == 0, file);
      } else {
        left.push_back(file);
      }
    }
  }
  if (left.empty()) return;
  std::string names;
  for (const std::string& file : left) names += "\n" + file;
  QMessageBox::warning(&window, "Zembrel",
                       UiMessage("Zembrel opens one project file, or a LOW and a FAST movie. "
                                 "These were not opened:" +
                                 names));
}

}  // namespace zembrel::ui
