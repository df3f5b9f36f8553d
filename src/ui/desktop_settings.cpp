/*
 * Keeps the last folder per kind of file, the recent projects, the thread count and the preview
 * cache size in one INI file, and derives a cache size from the machine's memory. Each function
 * opens its own QSettings on the path worked out at that moment, so nothing has to be set up
 * first. Stored values are checked on reading, so an edited or missing entry ends in an empty
 * text, a shorter list or a default. The recent list is changed by reading it whole, altering it
 * and writing it back.
 */
#include "ui/desktop_settings.h"

#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <algorithm>

namespace zembrel::ui {
namespace {

// Movies and originals share one key, so a choice of either kind moves the starting folder of
// both.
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
constexpr const char* kFrameCacheKey = "preview/frameCacheMBytes";
constexpr int64_t kMByte = int64_t(1) << 20;
constexpr int64_t kDefaultCacheCeiling = int64_t(2) << 30;
constexpr int64_t kSmallestCache = 64 * kMByte;

void WriteRecent(const QStringList& projects) {
  QSettings store(DesktopSettingsPath(), QSettings::IniFormat);
  store.setValue(kRecentKey, projects);
}

}  // namespace

// The path is worked out afresh each time (no QSettings default paths, which
// are fixed at first use), so that $XDG_CONFIG_HOME is always respected.
QString DesktopSettingsPath() {
  QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
  // The XDG rules have a relative path ignored, so it counts as unset.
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
  // Removing before prepending moves a listed project to the front instead of listing it twice;
  // with ten others listed, the oldest drops out.
  projects.removeAll(full);
  projects.prepend(full);
  WriteRecent(projects.mid(0, kRecentProjectCount));
}

// The path is compared as given, not made absolute first, so pass it as RecentProjects returned
// it.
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
  // Zero or less removes the key, which RememberedThreadCount then reads back as 0.
  if (threads > 0)
    store.setValue(kThreadsKey, threads);
  else
    store.remove(kThreadsKey);
}

int64_t MachineMemoryBytes() {
  long pages = sysconf(_SC_PHYS_PAGES);
  long pageSize = sysconf(_SC_PAGE_SIZE);
  return pages > 0 && pageSize > 0 ? int64_t(pages) * pageSize : 0;
}

int64_t FrameCacheBytes() {
  QSettings store(DesktopSettingsPath(), QSettings::IniFormat);
  bool number = false;
  qlonglong chosen = store.value(kFrameCacheKey).toLongLong(&number);
  int64_t memory = MachineMemoryBytes();
  if (number && chosen > 0) {
    // Capping at 2^40 before multiplying by 2^20 keeps the product at 2^60, within int64_t.
    int64_t bytes = int64_t(std::min<qlonglong>(chosen, qlonglong(1) << 40)) * kMByte;
    // Never more than the machine has: a slip of the pen must not make the
    // window take all of it.
    return memory > 0 ? std::min(bytes, memory / 2) : bytes;
  }
  if (memory <= 0) return kSmallestCache * 4;
  // With 16 GiB the quarter is 4 GiB, cut to 2 GiB; with 128 MiB it is 32 MiB, raised to 64 MiB.
  return std::max(std::min(memory / 4, kDefaultCacheCeiling), kSmallestCache);
}

}  // namespace zembrel::ui
