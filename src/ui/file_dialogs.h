#pragma once

// The file dialogs of the window and its dialogs. An empty text means the
// user cancelled. A save dialog adds the default suffix to a name typed
// without one and asks before an existing file is overwritten.

#include <QString>
#include <QStringList>

class QWidget;

namespace zembrel::ui {

QString ChooseOpenFile(QWidget* parent, const char* filter, bool mustExist = true);
QStringList ChooseOpenFiles(QWidget* parent, const char* filter);
QString ChooseSaveFile(QWidget* parent, const char* filter, const QString& suffix);

}  // namespace zembrel::ui
