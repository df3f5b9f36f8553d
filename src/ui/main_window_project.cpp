// "Save Project Settings" and "Load Project Settings".

#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QSlider>

#include "ui/desktop_settings.h"
#include "ui/encoding_table_model.h"
#include "ui/file_dialogs.h"
#include "ui/file_filters.h"
#include "ui/main_window.h"
#include "ui/oracle_options_dialog.h"
#include "ui/ui_text.h"

namespace zembrel::ui {

void CMainDlg::OnSaveProject() {
  QString path = ChooseSaveFile(this, FileKind::kProject);
  if (!path.isEmpty()) SaveProjectTo(PathFromQt(path));
}

// A file that cannot be written is told, so that the user knows the project
// is not saved.
bool CMainDlg::SaveProjectTo(const std::string& path) {
  std::vector<JobFile> movies;
  for (auto [key, role] :
       {std::pair{kLowFileKey, kRoleLowMovie}, std::pair{kFastFileKey, kRoleFastMovie},
        std::pair{kOriginalFileKey, kRoleOriginal}}) {
    std::string movie;
    if (live_.GetString(kMovieSection, key, movie)) movies.push_back({role, movie});
  }
  for (const JobFile& movie : LadderInputs()) movies.push_back(movie);
  if (RefusedOutputs(movies, {{kRoleProject, path}})) return false;
  // As the command line writes them: the choices as the options show them.
  StoreOracleChoices(live_, oracleOptions_->choices);
  Status saved = SaveProject(live_, List(), path);
  if (saved) {
    AddRecentProject(PathToQt(path));
    return true;
  }
  QMessageBox::warning(
      this, "Error",
      UiMessage("Can\xB4t write the project file " + path + "\r\n\r\n" + saved.message()));
  return false;
}

// The name need not exist: an unknown name leaves the project reset.
void CMainDlg::OnLoadProject() {
  QString path = ChooseOpenFile(this, FileKind::kProject, false);
  if (!path.isEmpty()) LoadProjectFrom(PathFromQt(path));
}

void CMainDlg::LoadProjectFrom(const std::string& path) {
  if (QFileInfo::exists(PathToQt(path))) AddRecentProject(PathToQt(path));
  StopDecoding();
  CloseLadder();
  LoadProject(path, live_, List(), low_, fast_, ladder_, *this);
  OpenLadderView();
  model_->Refresh();
  UpdateFinalSize();
  RefreshControls(true);
  ShowOracleChartOfProject();
}

// A project that has gone is taken off the list, and the user told why.
void CMainDlg::OpenRecentProject(const QString& path) {
  if (!QFileInfo::exists(path)) {
    RemoveRecentProject(path);
    QMessageBox::warning(this, "Error",
                         "The project file " + path +
                             " is no longer there; it is taken off the Recent Projects list.");
    return;
  }
  LoadProjectFrom(PathFromQt(path));
}

void CMainDlg::FillRecentMenu() {
  recentMenu_->clear();
  QStringList projects = RecentProjects();
  for (const QString& path : projects) {
    QAction* action = recentMenu_->addAction(path);
    connect(action, &QAction::triggered, this, [this, path] { OpenRecentProject(path); });
  }
  if (projects.isEmpty()) recentMenu_->addAction("No recent projects")->setEnabled(false);
}

void CMainDlg::MoveSlider(int position) { slider_->setValue(position); }

void CMainDlg::LoadFinished() {
  start_ = 0;
  end_ = 0;
}

}  // namespace zembrel::ui
