#pragma once

// What the program remembers between runs, beside the user's projects: the
// folder each kind of file dialog last used and the projects last opened. It
// lives in the XDG configuration folder (~/.config/zembrel/zembrel.conf, or
// under $XDG_CONFIG_HOME), never beside the program. A file that is damaged or
// cannot be written is ignored: the program starts and works without it.

#include <QString>
#include <QStringList>
#include <cstdint>

namespace zembrel::ui {

enum class FileKind { kMovie, kOriginal, kProject, kOracle, kMergeInput };

inline constexpr int kRecentProjectCount = 10;

QString DesktopSettingsPath();

// The folder the dialogs for `kind` start in; empty when none is known (or it
// has gone).
QString LastFolder(FileKind kind);
void RememberFolder(FileKind kind, const QString& chosenFile);

// Newest first, at most kRecentProjectCount.
QStringList RecentProjects();
void AddRecentProject(const QString& path);
void RemoveRecentProject(const QString& path);

// How many threads jobs use, as the user chose it; 0: one per processor core
// (also when nothing usable is stored).
int RememberedThreadCount();
void RememberThreadCount(int threads);

// The bytes the preview screens keep decoded frames in, both movies together:
// "preview/frameCacheMBytes" when the user set it (at most half the machine's
// memory), else a quarter of the machine's memory up to 2 GiB.
int64_t FrameCacheBytes();
int64_t MachineMemoryBytes();

}  // namespace zembrel::ui
