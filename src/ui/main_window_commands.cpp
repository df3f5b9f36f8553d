// The window's commands: the movies, Reset, About, the popups and
// "Start Creating".

#include <QMessageBox>
#include <QSlider>
#include <QTableView>

#include "jobs/output_checks.h"
#include "ui/about_dialog.h"
#include "ui/avi_popup.h"
#include "ui/avi_screen.h"
#include "ui/encoding_table_model.h"
#include "ui/file_dialogs.h"
#include "ui/file_filters.h"
#include "ui/main_window.h"
#include "ui/oracle_options_dialog.h"
#include "ui/ui_text.h"

namespace zembrel::ui {

void CMainDlg::OnAbout() {
  CAboutDlg about(this);
  about.exec();
}

void CMainDlg::OnSelectLow() {
  QString path = ChooseOpenFile(this, FileKind::kMovie);
  // A cancelled dialog gives an empty path, which leaves the open movie and the stored setting as
  // they are.
  if (!path.isEmpty()) SelectMovie(true, PathFromQt(path));
}

void CMainDlg::OnSelectFast() {
  QString path = ChooseOpenFile(this, FileKind::kMovie);
  if (!path.isEmpty()) SelectMovie(false, PathFromQt(path));
}

// The path is kept even when the movie does not open.
void CMainDlg::SelectMovie(bool isLow, const std::string& path) {
  live_.SetString(kMovieSection, isLow ? kLowFileKey : kFastFileKey, path);
  OpenMovie(isLow ? low_ : fast_, path, isLow);
}

// A failed open has closed the movie: its screen, the enabled commands and the
// boxes follow as after any other change of the open movies.
bool CMainDlg::OpenMovie(CAVIFile& movie, const std::string& path, bool isLow) {
  // Both picture threads are reset before Open touches a movie they decode from.
  StopDecoding();
  bool opened = ShowOpenMessages(Messages(), movie, movie.Open(path));
  if (opened) MovieOpened(isLow ? MovieRole::kLow : MovieRole::kFast, movie, path);
  RefreshControls(true);
  return opened;
}

// Reached from OpenMovie and, as a call of ProjectLoadTarget, from the loading of a project. The
// slider is given the length of the movie opened last, LOW or FAST.
void CMainDlg::MovieOpened(MovieRole role, CAVIFile& movie, const std::string& path) {
  bool isLow = role == MovieRole::kLow;
  SetSliderRange(movie.GetFileLength());
  (isLow ? lowScreen_ : fastScreen_)->ShowCurrentFrame();
  CAVIPopupDlg* popup = isLow ? lowPopup_.get() : fastPopup_.get();
  popup->SetTitle(PathToQt(path));
  popup->ShowCurrentFrame();
}

void CMainDlg::StopDecoding() {
  lowPictures_->Reset();
  fastPictures_->Reset();
}

// The order matters: decoding stops before the ladder and the two movies are let go, and the view
// is reset last so that it shows the emptied project.
void CMainDlg::OnReset() {
  StopDecoding();
  CloseLadder();
  ResetProject(live_, List(), low_, fast_);
  ResetView();
}

void CMainDlg::ResetView() {
  StopDecoding();
  start_ = 0;
  end_ = 0;
  // Qt moves the slider's value into the new range, so it stands at 0 before the views below are
  // redrawn.
  slider_->setRange(0, 0);
  model_->Refresh();
  UpdateFinalSize();
  // The element type is spelled out because screens and popups are different classes, joined here
  // only as FrameView.
  for (FrameView* view : std::initializer_list<FrameView*>{lowScreen_, fastScreen_, lowPopup_.get(),
                                                           fastPopup_.get()}) {
    view->ShowCurrentFrame();
  }
  slider_->setValue(0);
  lowPopup_->SetTitle(QString());
  fastPopup_->SetTitle(QString());
  oracleOptions_->ResetToDefaults();
  RefreshControls(true);
}

void CMainDlg::OnScreenClicked(bool isLow) {
  CAVIScreen* screen = isLow ? lowScreen_ : fastScreen_;
  CAVIPopupDlg* popup = isLow ? lowPopup_.get() : fastPopup_.get();
  // The popup takes the screen's place, so the area is taken in global coordinates while the
  // screen is still shown.
  QRect area(screen->mapToGlobal(QPoint(0, 0)), screen->size());
  screen->hide();
  // The title comes from the movie on the screen, not from low_ or fast_, because in a ladder
  // project the screens show the ladder's movies.
  popup->SetTitle(PathToQt(screen->Movie()->GetFileName()));
  popup->ShowAt(area);
}

void CMainDlg::OnStartCreating() {
  QString path = ChooseSaveFile(this, FileKind::kMovie);
  if (!path.isEmpty()) StartCreatingTo(PathFromQt(path));
}

// The frame rate comes from the LOW movie's video (or a ladder's); without
// one there is nothing to write.
void CMainDlg::StartCreatingTo(const std::string& path) {
  CAVIFile* first = FinalRateMovie();
  CAVIStream* video = first ? first->GetStream(first->GetFirstVideo()) : nullptr;
  if (!video || video->GetType() != kStreamTypeVideo) {
    const char* what =
        first == &low_ ? "The LOW movie has no video stream." : "No movie of the ladder opened.";
    QMessageBox::warning(this, "Error", Ui(what));
    return;
  }
  std::vector<JobFile> inputs = {{kRoleLowMovie, low_.GetFileName()},
                                 {kRoleFastMovie, fast_.GetFileName()}};
  for (const JobFile& movie : LadderInputs()) inputs.push_back(movie);
  // Every movie the run may read counts as an input. The check comes before the job is changed, so
  // a refused path leaves the job as it was.
  std::string refusal = OutputRefusal(inputs, {{kRoleFinal, path}});
  if (!refusal.empty()) {
    QMessageBox::warning(this, "Error", UiMessage(refusal));
    return;
  }
  job_.SetFinalOutput(path, video->GetRate());
  job_.reenable = true;
  job_.SetMode(kModeWriteFinal);
  // By now the job holds its output, rate and mode, which the worker needs once signalled. busy_
  // is set first too, and stays set until the job calls EndBusy.
  BeginBusy();
  SignalWorker();
}

}  // namespace zembrel::ui
