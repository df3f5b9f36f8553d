#include "ui/file_dialogs.h"

#include <QFileDialog>

namespace zembrel::ui {
namespace {

QString FirstChoice(QFileDialog& dialog) {
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().first();
}

}  // namespace

QString ChooseOpenFile(QWidget* parent, const char* filter, bool mustExist) {
  QFileDialog dialog(parent, QString(), QString(), QString::fromLatin1(filter));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  return FirstChoice(dialog);
}

QStringList ChooseOpenFiles(QWidget* parent, const char* filter) {
  QFileDialog dialog(parent, QString(), QString(), QString::fromLatin1(filter));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.selectedFiles();
}

QString ChooseSaveFile(QWidget* parent, const char* filter, const QString& suffix) {
  QFileDialog dialog(parent, QString(), QString(), QString::fromLatin1(filter));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix(suffix);
  return FirstChoice(dialog);
}

}  // namespace zembrel::ui
