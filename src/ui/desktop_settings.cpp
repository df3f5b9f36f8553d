#include "ui/desktop_settings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace zembrel::ui {
namespace {

const char* FolderKey(FileKind kind) {
  switch (kind) {
    case FileKind::kMovie:
    case FileKind::kOriginal:
      return "folders/movies";
    case FileKind::kProject:
      return "folders/projects";
    case FileKind::kOracle:
      return "folders/oracle";
    case FileKind::kMergeInput:
      return "folders/merge";
  }
  return "folders/other";
}

constexpr const char* kRecentKey = "recent/projects";
constexpr const char* kThreadsKey = "jobs/threads";

void WriteRecent(const QStringList& projects) {
  QSettings store(DesktopSettingsPath(), QSettings::IniFormat);
  store.setValue(kRecentKey, projects);
}

}  // namespace

// The path is worked out afresh each time (no QSettings default paths, which
// are fixed at first use), so that $XDG_CONFIG_HOME is always respected.
QString DesktopSettingsPath() {
  QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (base.isEmpty() || QDir::isRelativePath(base)) base = QDir::homePath() + "/.config";
  return base + "/zembrel/zembrel.conf";
}

QString LastFolder(FileKind kind) {
  QSettings store(DesktopSettingsPath(), QSettings::IniFormat);
  QString folder = store.value(FolderKey(kind)).toString();
  return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

void RememberFolder(FileKind kind, const QString& chosenFile) {
  if (chosenFile.isEmpty()) return;
  QSettings store(DesktopSettingsPath(), QSettings::IniFormat);
  store.setValue(FolderKey(kind), QFileInfo(chosenFile).absolutePath());
}

QStringList RecentProjects() {
  QSettings store(DesktopSettingsPath(), QSettings::IniFormat);
  QStringList projects;
  for (const QString& path : store.value(kRecentKey).toStringList()) {
    if (!path.isEmpty() && !projects.contains(path)) projects.append(path);
  }
  return projects.mid(0, kRecentProjectCount);
}

void AddRecentProject(const QString& path) {
  QString full = QFileInfo(path).absoluteFilePath();
  QStringList projects = RecentProjects();
  projects.removeAll(full);
  projects.prepend(full);
  WriteRecent(projects.mid(0, kRecentProjectCount));
}

void RemoveRecentProject(const QString& path) {
  QStringList projects = RecentProjects();
  projects.removeAll(path);
  WriteRecent(projects);
}

int RememberedThreadCount() {
  QSettings store(DesktopSettingsPath(), QSettings::IniFormat);
  bool number = false;
  int threads = store.value(kThreadsKey).toInt(&number);
  return number && threads > 0 && threads <= 1024 ? threads : 0;
}

void RememberThreadCount(int threads) {
  QSettings store(DesktopSettingsPath(), QSettings::IniFormat);
  if (threads > 0)
    store.setValue(kThreadsKey, threads);
  else
    store.remove(kThreadsKey);
}

}  // namespace zembrel::ui
