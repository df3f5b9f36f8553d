// A ladder project in the window: its movies on the two preview screens (the
// current row's and its next-higher rung, or two the user picks above the
// screens), the navigation over the key frames all of them share, rows
// switched and added by hand, and the movies "Start Creating" reads.

#include <QComboBox>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QTableView>

#include "ui/avi_popup.h"
#include "ui/avi_screen.h"
#include "ui/main_window.h"
#include "ui/ui_text.h"

namespace zembrel::ui {
namespace {

// The screens' labels, which the pickers replace while a ladder is loaded.
constexpr int kLowLabelId = 1071;
constexpr int kFastLabelId = 1063;

// Item 0 of a picker leaves the screen to the row; item n + 1 is movie n.
constexpr int kFollowRowItem = 0;

// The Encoding column's width for LOW and FAST rows, as the list starts.
constexpr int kEncodingColumnWidth = 100;

}  // namespace

void CMainDlg::BuildLadderPickers() {
  leftRung_ = new QComboBox(this);
  rightRung_ = new QComboBox(this);
  leftRung_->setObjectName("leftRung");
  rightRung_->setObjectName("rightRung");
  leftRung_->setToolTip("The movie of the left screen");
  rightRung_->setToolTip("The movie of the right screen");
  leftRung_->setAccessibleName("Left screen's movie");
  rightRung_->setAccessibleName("Right screen's movie");
  // Above the screens, so before the movie controls in the tab order.
  QWidget* first = buttons_["first"];
  QWidget::setTabOrder(first->previousInFocusChain(), leftRung_);
  QWidget::setTabOrder(leftRung_, rightRung_);
  for (QComboBox* picker : {leftRung_, rightRung_}) {
    picker->hide();
    connect(picker, &QComboBox::currentIndexChanged, this, [this] { RefreshControls(true); });
  }
}

// Over the screens' labels; the screens give up what the pickers need of
// their top.
void CMainDlg::ArrangeLadderPickers() {
  bool shown = HasLadder();
  leftRung_->setVisible(shown);
  rightRung_->setVisible(shown);
  controls_[kLowLabelId]->setVisible(!shown);
  controls_[kFastLabelId]->setVisible(!shown);
  if (!shown) return;
  int top = units_.Y(2);
  int height = leftRung_->sizeHint().height();
  for (auto [picker, screen] : {std::pair{leftRung_, lowScreen_}, {rightRung_, fastScreen_}}) {
    picker->setGeometry(screen->x(), top, screen->width(), height);
    int below = top + height + units_.Y(2);
    int bottom = screen->y() + screen->height();
    if (screen->y() < below)
      screen->setGeometry(screen->x(), below, screen->width(), bottom - below);
  }
}

// A project loaded starts with both screens following the row.
void CMainDlg::FillLadderPickers() {
  for (QComboBox* picker : {leftRung_, rightRung_}) {
    QSignalBlocker quiet(picker);
    picker->clear();
    picker->addItem(QString());
    for (int n = 0; n < int(ladder_.size()); ++n) {
      picker->addItem(Ui(LadderEncodingText(n, LadderPath(n))));
    }
    picker->setCurrentIndex(kFollowRowItem);
  }
}

void CMainDlg::OpenLadderView() {
  if (!HasLadder()) return;
  std::vector<CAVIFile*> movies;
  for (const std::unique_ptr<CAVIFile>& movie : ladder_) movies.push_back(movie.get());
  job_.ladderMovies = movies;
  ladderFrames_.Take(movies);
  SetSliderRange(ladderFrames_.Length());
  slider_->setValue(CurrentFrame());
  FillLadderPickers();
  FitEncodingColumn();
  ArrangeScreens();
  ArrangeLadderPickers();
  buttons_["addLow"]->setToolTip("Adds the interval from the movie of the left screen");
  buttons_["addFast"]->setToolTip("Adds the interval from the movie of the right screen");
}

// A ladder row's Encoding names its movie's file: wide enough for any of them
// on one line, whichever movie a row is switched to.
void CMainDlg::FitEncodingColumn() {
  int width = kEncodingColumnWidth;
  QFontMetrics metrics(table_->font());
  for (int n = 0; n < int(ladder_.size()); ++n) {
    int text = metrics.horizontalAdvance(Ui(LadderEncodingText(n, LadderPath(n))));
    width = std::max(width, text + 2 * metrics.averageCharWidth());
  }
  table_->setColumnWidth(kColumnEncoding, width);
}

// The screens, their popups and the job go back to LOW and FAST before the
// ladder's movies go. Without a ladder the window stays as it is.
void CMainDlg::CloseLadder() {
  if (!HasLadder()) return;
  lowScreen_->SetMovie(&low_);
  fastScreen_->SetMovie(&fast_);
  lowScreen_->SetPlaceholderInstead(QString());
  fastScreen_->SetPlaceholderInstead(QString());
  lowPopup_->SetMovie(&low_);
  fastPopup_->SetMovie(&fast_);
  lowPictures_->SetMovie(low_);
  fastPictures_->SetMovie(fast_);
  job_.ladderMovies.clear();
  ladderFrames_.Clear();
  ladder_.clear();
  for (QComboBox* picker : {leftRung_, rightRung_}) {
    QSignalBlocker quiet(picker);
    picker->clear();
  }
  buttons_["addLow"]->setToolTip(QString());
  buttons_["addFast"]->setToolTip(QString());
  table_->setColumnWidth(kColumnEncoding, kEncodingColumnWidth);
  ArrangeScreens();
  ArrangeLadderPickers();
  SetSliderRange(low_.GetFileLength());
}

// The project becomes one of LOW and FAST (Full Creation made them).
void CMainDlg::LeaveLadderProject() {
  if (!HasLadder()) return;
  CloseLadder();
  StoreLadderMovies(live_, {});
}

void CMainDlg::FollowLadderRow(int frame) {
  int count = int(ladder_.size());
  int rowMovie = LadderRowMovieAt(List(), frame);
  auto [rowLeft, rowRight] = LadderScreenMovies(rowMovie, count, -1, -1);
  leftRung_->setItemText(kFollowRowItem,
                         Ui("Row: " + LadderEncodingText(rowLeft, LadderPath(rowLeft))));
  rightRung_->setItemText(kFollowRowItem,
                          Ui("Next rung: " + LadderEncodingText(rowRight, LadderPath(rowRight))));
  auto [left, right] = LadderScreenMovies(rowMovie, count, leftRung_->currentIndex() - 1,
                                          rightRung_->currentIndex() - 1);
  ShowOnScreen(true, left);
  ShowOnScreen(false, right);
}

// A screen that changes movie starts its frames afresh.
void CMainDlg::ShowOnScreen(bool left, int movie) {
  CAVIFile* chosen = ladder_[size_t(movie)].get();
  CAVIScreen* screen = left ? lowScreen_ : fastScreen_;
  if (screen->Movie() == chosen) return;
  screen->SetMovie(chosen);
  screen->SetPlaceholderInstead(
      chosen->IsOpen() ? QString()
                       : Ui(LadderEncodingText(movie, LadderPath(movie)) + " did not open."));
  (left ? lowPopup_ : fastPopup_)->SetMovie(chosen);
  (left ? lowPictures_ : fastPictures_)->SetMovie(*chosen);
}

int CMainDlg::ScreenMovie(bool left) const {
  const CAVIFile* shown = (left ? lowScreen_ : fastScreen_)->Movie();
  for (size_t n = 0; n < ladder_.size(); ++n) {
    if (ladder_[n].get() == shown) return int(n);
  }
  return -1;
}

std::string CMainDlg::LadderPath(int movie) const {
  std::string path;
  live_.GetString(kLadderSection, LadderPathKey(movie), path);
  return path;
}

std::vector<JobFile> CMainDlg::LadderInputs() const {
  std::vector<JobFile> inputs;
  std::string path;
  for (int n = 0; live_.GetString(kLadderSection, LadderPathKey(n), path); ++n) {
    inputs.push_back({kRoleLadderMovie, path});
  }
  return inputs;
}

// The final's frame rate is LOW's, as always; a ladder project may have no
// LOW movie, and then its first movie with a video stream gives it.
CAVIFile* CMainDlg::FinalRateMovie() {
  if (!HasLadder() || low_.IsOpen()) return &low_;
  for (const std::unique_ptr<CAVIFile>& movie : ladder_) {
    if (movie->IsOpen() && movie->GetStream(movie->GetFirstVideo())) return movie.get();
  }
  return nullptr;
}

// The ladder's movies, the row's own checked; a movie that did not open
// cannot give the row its frames.
void CMainDlg::OfferLadderMovies(int row, const QPoint& position) {
  QMenu menu(this);
  menu.setObjectName("ladderMenu");
  int current = IsLadderRow(List().Row(row)) ? List().Values(row).movie : -1;
  for (int n = 0; n < int(ladder_.size()); ++n) {
    QAction* action = menu.addAction(Ui(LadderEncodingText(n, LadderPath(n))));
    action->setCheckable(true);
    action->setChecked(n == current);
    action->setEnabled(ladder_[size_t(n)]->IsOpen());
    action->setData(n);
  }
  QAction* chosen = menu.exec(table_->viewport()->mapToGlobal(position));
  if (chosen) SwitchRowMovie(row, chosen->data().toInt());
}

void CMainDlg::SwitchRowMovie(int row, int movie) {
  if (row < 0 || row >= List().RowCount() || movie < 0 || movie >= int(ladder_.size())) return;
  RowValues values = List().Values(row);
  values.movie = movie;
  std::optional<EncodingRow> cells = BuildEncodingRow(*ladder_[size_t(movie)], values,
                                                      LadderEncodingText(movie, LadderPath(movie)));
  if (!cells) return;
  List().Replace(row, std::move(*cells));
  RowsChanged();
  RefreshControls(true);
}

// "Add as "low" part" takes the left screen's movie, "Add as "fast" part"
// the right one's. A refused interval still moves Start on, as for LOW and
// FAST.
void CMainDlg::AddLadderPart(bool left) {
  int movie = ScreenMovie(left);
  if (movie >= 0) {
    RowValues values{start_, end_, movie};
    std::optional<EncodingRow> cells = BuildEncodingRow(
        *ladder_[size_t(movie)], values, LadderEncodingText(movie, LadderPath(movie)));
    if (cells) {
      List().Insert(std::move(*cells));
      RowsChanged();
    }
  }
  start_ = end_;
  RefreshControls(true);
}

int CMainDlg::MovieLength() const {
  return HasLadder() ? ladderFrames_.Length() : low_.GetFileLength();
}

bool CMainDlg::IsStepKey(int frame) {
  return HasLadder() ? ladderFrames_.IsKey(frame) : low_.IsKeyFrame(low_.GetFirstVideo(), frame);
}

int CMainDlg::PrevStepKey(int frame) {
  return HasLadder() ? ladderFrames_.PrevKey(frame)
                     : low_.PrevKeyFrame(low_.GetFirstVideo(), frame);
}

int CMainDlg::NextStepKey(int frame) {
  return HasLadder() ? ladderFrames_.NextKey(frame)
                     : low_.NextKeyFrame(low_.GetFirstVideo(), frame);
}

}  // namespace zembrel::ui
