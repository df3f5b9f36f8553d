// Files dropped on the window: an AVI on a preview screen selects it as that
// screen's movie, a project file anywhere loads it; anything else is told why
// it was not taken. While a job runs, drops are refused as the commands are.

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMessageBox>
#include <QMimeData>

#include "ui/avi_screen.h"
#include "ui/main_window.h"
#include "ui/ui_text.h"

namespace zembrel::ui {
namespace {

// Gives an empty list for null data and for drags without local files. Two files and a web link,
// for example, give two paths.
std::vector<QString> DroppedFiles(const QMimeData* data) {
  std::vector<QString> files;
  if (!data) return files;
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile()) files.push_back(url.toLocalFile());
  }
  return files;
}

// Compares only what follows the last dot, in any letter case: "clip.final.AVI" matches "avi".
bool HasSuffix(const QString& path, const char* suffix) {
  return QFileInfo(path).suffix().compare(suffix, Qt::CaseInsensitive) == 0;
}

}  // namespace

// True means the event was dealt with, even if the drop was refused; false leaves it to the
// ordinary handling.
bool CMainDlg::HandleDragEvent(QObject* watched, QEvent* event) {
  if (watched != this && watched != lowScreen_ && watched != fastScreen_) return false;
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases.
      auto* drag = static_cast<QDragMoveEvent*>(event);
      // Wrong types and several files pass here, because a drag ignored now would bring no drop
      // and so no explanation.
      if (!busy_ && !DroppedFiles(drag->mimeData()).empty()) {
        drag->acceptProposedAction();
      } else {
        drag->ignore();
      }
      return true;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      // Asked again at the drop, as busy_ may have changed since the last drag event.
      if (busy_) {
        drop->ignore();
        return true;
      }
      drop->acceptProposedAction();
      // A null screen stands for the window itself; the check at the top leaves only the two
      // screens for the cast.
      CAVIScreen* screen = watched == this ? nullptr : static_cast<CAVIScreen*>(watched);
      TakeDroppedFiles(DroppedFiles(drop->mimeData()), screen);
      return true;
    }
    default:
      return false;
  }
}

// The tests run from general to particular. A project file is tried before the screen matters, so
// an .ini dropped on a preview screen still loads. The branches that take the file return; the
// others set a reason and reach the message.
void CMainDlg::TakeDroppedFiles(const std::vector<QString>& files, CAVIScreen* screen) {
  if (files.empty()) return;
  QString reason;
  const QString& file = files.front();
  if (files.size() > 1) {
    reason =
        "Drop one file at a time: a project file on the window, or an AVI file on the "
        "screen of its movie.";
  } else if (HasSuffix(file, "ini")) {
    LoadProjectFrom(PathFromQt(file));
    return;
  } else if (!HasSuffix(file, "avi")) {
    reason = "It is neither an AVI file nor a project file (*.ini).";
  } else if (!screen) {
    reason =
        "An AVI file is taken when it is dropped on a preview screen: the left one for the "
        "LOW movie, the right one for the FAST movie.";
  } else if (HasLadder()) {
    reason =
        "The screens of a ladder project show the ladder's movies; Reset the project to select "
        "a LOW or FAST movie.";
  } else {
    // Here it is a single AVI file on a screen, without a ladder; a screen other than the left one
    // means FAST.
    SelectMovie(screen == lowScreen_, PathFromQt(file));
    return;
  }
  QString names;
  for (const QString& name : files) names += "\n" + name;
  QMessageBox::information(this, "Zembrel", "Not taken:" + names + "\n\n" + reason);
}

}  // namespace zembrel::ui
