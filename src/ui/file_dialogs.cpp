/*
 * Builds a QFileDialog for each request with the filter and starting folder of its kind, then runs
 * it through one shared helper that also records the folder chosen. The two single-file functions
 * reduce the resulting list to its first entry, so a cancelled dialog reaches the caller as an
 * empty text.
 */
#include "ui/file_dialogs.h"

#include <QFileDialog>

#include "ui/file_filters.h"

namespace zembrel::ui {
namespace {

const char* Filter(FileKind kind) {
  switch (kind) {
    case FileKind::kProject:
      return kIniFilter;
    case FileKind::kOracle:
      return kDatFilter;
    case FileKind::kOriginal:
      return kOriginalFilter;
    case FileKind::kMovie:
    case FileKind::kMergeInput:
      return kAviFilter;
  }
  return kAviFilter;
}

const char* Suffix(FileKind kind) {
  switch (kind) {
    case FileKind::kProject:
      return "ini";
    case FileKind::kOracle:
      return "dat";
    case FileKind::kMovie:
    case FileKind::kOriginal:
    case FileKind::kMergeInput:
      return "avi";
  }
  return "avi";
}

// The folder is remembered just for an accepted choice, so cancelling leaves the stored one as it
// was. With several files chosen, the first one's folder counts.
QStringList Run(QFileDialog& dialog, FileKind kind) {
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  QStringList chosen = dialog.selectedFiles();
  RememberFolder(kind, chosen.first());
  return chosen;
}

QString First(const QStringList& files) { return files.isEmpty() ? QString() : files.first(); }

}  // namespace

QString ChooseOpenFile(QWidget* parent, FileKind kind, bool mustExist) {
  QFileDialog dialog(parent, QString(), LastFolder(kind), QString::fromLatin1(Filter(kind)));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // AnyFile also accepts a name that does not exist yet, so a caller passing false must cope with
  // a missing file.
  dialog.setFileMode(mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  return First(Run(dialog, kind));
}

QStringList ChooseOpenFiles(QWidget* parent, FileKind kind) {
  QFileDialog dialog(parent, QString(), LastFolder(kind), QString::fromLatin1(Filter(kind)));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  return Run(dialog, kind);
}

QString ChooseSaveFile(QWidget* parent, FileKind kind) {
  QFileDialog dialog(parent, QString(), LastFolder(kind), QString::fromLatin1(Filter(kind)));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  // Qt adds this suffix to a name typed without one.
  dialog.setDefaultSuffix(Suffix(kind));
  return First(Run(dialog, kind));
}

}  // namespace zembrel::ui
