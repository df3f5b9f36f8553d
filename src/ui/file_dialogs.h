#pragma once

// The file dialogs of the window and its dialogs. Each kind of file has its
// filter and starts in the folder last used for that kind. An empty text means
// the user cancelled. A save dialog adds the kind's suffix to a name typed
// without one and asks before an existing file is overwritten.

#include <QString>
#include <QStringList>

#include "ui/desktop_settings.h"

class QWidget;

namespace zembrel::ui {

QString ChooseOpenFile(QWidget* parent, FileKind kind, bool mustExist = true);
QStringList ChooseOpenFiles(QWidget* parent, FileKind kind);
QString ChooseSaveFile(QWidget* parent, FileKind kind);

}  // namespace zembrel::ui
