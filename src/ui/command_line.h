#pragma once

// What `zembrel` is asked to open: `zembrel PROJECT.ini` loads a project as
// "Load Project Settings" does, `zembrel LOW.avi [FAST.avi]` selects the movies
// as the two Select buttons do; a desktop entry passes files (%F) the same way.
// Qt's own arguments have been taken out by then.

#include <QStringList>
#include <string>
#include <vector>

namespace zembrel::ui {

class CMainDlg;

struct LaunchRequest {
  bool help = false;
  bool version = false;
  std::string usageError;          // an option we do not know; empty when none
  std::vector<std::string> files;  // full paths, in the order given
};

// `arguments` without the program's name.
LaunchRequest ParseLaunchArguments(const QStringList& arguments);
std::string LaunchUsage(const std::string& programName);

// Opens what was asked; a file that does not open gets the window's own
// message and the window goes on. Files beyond what one project or two movies
// take are named in one message.
void OpenLaunchFiles(CMainDlg& window, const std::vector<std::string>& files);

}  // namespace zembrel::ui
