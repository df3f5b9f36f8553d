// "Save Project Settings" and "Load Project Settings".

#include <QMessageBox>
#include <QSlider>

#include "ui/encoding_table_model.h"
#include "ui/file_dialogs.h"
#include "ui/file_filters.h"
#include "ui/main_window.h"
#include "ui/ui_text.h"

namespace zembrel::ui {

void CMainDlg::OnSaveProject() {
  QString path = ChooseSaveFile(this, kIniFilter, "ini");
  if (!path.isEmpty()) SaveProjectTo(PathFromQt(path));
}

// A file that cannot be written is told, so that the user knows the project
// is not saved.
bool CMainDlg::SaveProjectTo(const std::string& path) {
  if (SaveProject(live_, List(), path)) return true;
  QMessageBox::warning(this, "Error", Ui("Can\xB4t write the project file " + path));
  return false;
}

// The name need not exist: an unknown name leaves the project reset.
void CMainDlg::OnLoadProject() {
  QString path = ChooseOpenFile(this, kIniFilter, false);
  if (!path.isEmpty()) LoadProjectFrom(PathFromQt(path));
}

void CMainDlg::LoadProjectFrom(const std::string& path) {
  LoadProject(path, live_, List(), low_, fast_, *this);
  model_->Refresh();
  UpdateFinalSize();
  RefreshControls(true);
  ShowOracleChartOfProject();
}

void CMainDlg::MoveSlider(int position) { slider_->setValue(position); }

void CMainDlg::LoadFinished() {
  start_ = 0;
  end_ = 0;
}

}  // namespace zembrel::ui
