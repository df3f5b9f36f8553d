#pragma once

// The main window: the two movies and their preview screens, the movie
// navigation, the encoding list, the commands and the status line. It owns the
// creation job and the worker thread that runs it, and is the job's host: the
// job calls it from the worker thread, and every call is carried out on the
// user-interface thread while the worker waits.

#include <QDialog>
#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "jobs/creation_job.h"
#include "jobs/encoding_list_host.h"
#include "jobs/output_checks.h"
#include "jobs/win_base_thread.h"
#include "media/cavi_file.h"
#include "settings/ini_file.h"
#include "settings/language_texts.h"
#include "settings/project_file.h"
#include "ui/dialog_layout.h"
#include "ui/frame_cache.h"
#include "ui/ladder_navigation.h"
#include "ui/picture_thread.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QSlider;
class QSpinBox;
class QTableView;

namespace zembrel::ui {

class CAVIPopupDlg;
class CAVIScreen;
class CFullCreationDlg;
class CMergeDlg;
class COracleChartDlg;
class COracleOptionsDlg;
class CWaitDlg;
class EncodingTableModel;
class MessageBoxSink;

class CMainDlg : public QDialog, public EncodingListHost, public ProjectLoadTarget {
  Q_OBJECT

 public:
  explicit CMainDlg(QWidget* parent = nullptr);
  ~CMainDlg() override;

  // The commands past their file dialogs (the dialogs call these).
  void SelectMovie(bool isLow, const std::string& path);
  bool OpenMovie(CAVIFile& movie, const std::string& path, bool isLow);
  void StartCreatingTo(const std::string& path);
  bool SaveProjectTo(const std::string& path);
  void LoadProjectFrom(const std::string& path);
  void OpenRecentProject(const QString& path);
  void MergeTo(const std::vector<std::string>& sources, bool syncAudio, const std::string& path);

  // State, for the dialogs and the tests.
  CAVIFile& LowMovie() { return low_; }
  CAVIFile& FastMovie() { return fast_; }
  CIniFile& LiveSettings() { return live_; }
  CCreationJob& Job() { return job_; }
  int CurrentFrame() const;
  int StartMark() const { return start_; }
  int EndMark() const { return end_; }
  bool IsBusy() const { return busy_; }
  bool IsPaused() const { return paused_; }
  const CLanguageTexts& Texts() const { return texts_; }
  // A control by its template identifier; null for an unknown one.
  QWidget* Control(int id) const;
  const DialogUnits& Units() const { return units_; }
  CAVIPopupDlg& Popup(bool isLow) { return isLow ? *lowPopup_ : *fastPopup_; }
  FrameCache& Frames(bool isLow) { return isLow ? lowFrames_ : fastFrames_; }
  PictureThread& Pictures(bool isLow) { return isLow ? *lowPictures_ : *fastPictures_; }
  COracleOptionsDlg& OracleOptions() { return *oracleOptions_; }
  COracleChartDlg& OracleChart() { return *chart_; }

  // A ladder project (main_window_ladder.cpp): its movies, by number; none in
  // the two-movie flow.
  bool HasLadder() const { return !ladder_.empty(); }
  const LadderMovies& Ladder() const { return ladder_; }
  // The ladder movie the left or right screen shows; -1 without a ladder.
  int ScreenMovie(bool left) const;
  // Rebuilds row `row` from ladder movie `movie`, in its place.
  void SwitchRowMovie(int row, int movie);

  void RefreshControls(bool redraw);
  void BeginBusy();
  void UpdateFinalSize();
  void SelectRowAtFrame();
  void StartOracleRun();
  void PrepareOracleOptions();
  // The chart of the decision: after an oracle run that has the metrics, and
  // after loading a project whose movies have a metrics file.
  void ShowOracleChartOfRun();
  void ShowOracleChartOfProject();
  void ShowLadderChartOfProject();
  void ShowChart();
  // Selects the row holding `frame` and moves there: a click on the chart.
  void GoToIntervalAt(int frame);
  // Shows why an output cannot be written (it is an input's file); true then.
  bool RefusedOutputs(const std::vector<JobFile>& inputs, const std::vector<JobFile>& outputs);
  bool RefusedCreationOutputs(const CFullCreationDlg& dialog);

  // Host operations, called by the job on the worker thread.
  int GetRowCount() override;
  std::string GetCellText(int row, int column) override;
  void DeleteAllRows() override;
  void SetEncodingRow(CAVIFile& movie, bool isLow, int start, int end, int row) override;
  void ShowRow(int row) override;
  void SetProgressRange(int upper) override;
  void SetProgressPosition(int position) override;
  void SetStatusText(const std::string& text) override;
  void SetPercentText(const std::string& text) override;
  int MessageBox(const std::string& text, const std::string& caption,
                 MessageButtons buttons) override;
  void EndWaitDialog(int result) override;
  void EndBusy() override;
  // The media layer's messages, as warning boxes (MessageBoxSink).
  void ShowMessage(const std::string& text, const std::string& caption) override;

  // Loading a project; its messages go where a run's do.
  MessageSink& Messages() override { return *this; }
  void ResetView() override;
  void MovieOpened(MovieRole role, CAVIFile& movie, const std::string& path) override;
  void MoveSlider(int position) override;
  void LoadFinished() override;

  // Replaces the window's texts by those of a language file (as language.ini
  // beside the program does at start-up).
  bool LoadLanguageFile(const std::string& path);

 public slots:
  void OnFirst();
  void OnLast();
  void OnPrev();
  void OnNext();
  void OnPrevKey();
  void OnNextKey();
  void OnSetStart();
  void OnSetEnd();
  void OnAddLow();
  void OnAddFast();
  void OnReset();
  void OnAbout();
  void OnSelectLow();
  void OnSelectFast();
  void OnStartCreating();
  void OnSaveProject();
  void OnLoadProject();
  void OnAutoCreate();
  void OnFullCreation();
  void OnMergeAvis();
  void OnPriorityChosen(int index);
  void done(int result) override;

 protected:
  void RowsChanged() override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void BuildControls();
  void Place(int id, QWidget* control, const QRect& area);
  void BuildScreens();
  void BuildSlider();
  void BuildList();
  void FitListRows();
  void BuildPriorityBox();
  void BuildThreadsBox();
  void RegisterLayout();
  void ArrangeScreens();
  void BuildRecentProjects();
  void FillRecentMenu();
  void RegisterTexts();
  void RegisterLanguageTable();
  void FitControls();
  void ConnectWorker();
  void StopWorker();

  void MoveTo(int frame, bool setSlider = true);
  void OnSliderReleased();
  bool HandleNavigationKey(QObject* watched, QKeyEvent* key);
  void SetSliderRange(int length);
  void RedrawMovies(int frame);
  void EnableCommands();

  int SelectedRow() const;
  void SelectRow(int row);
  void OnListDelete();
  void ListMouseEvent(QEvent* event);
  void OnListDoubleClick();
  void OnListRightClick(const QPoint& position);
  void AddPart(bool isLow);

  void OnScreenClicked(bool isLow);
  void SignalWorker();
  bool HandleDragEvent(QObject* watched, QEvent* event);
  void TakeDroppedFiles(const std::vector<QString>& files, CAVIScreen* screen);
  void ShowOutcome();
  // Before a movie is opened, closed or replaced.
  void StopDecoding();
  bool AbortConfirmed();
  void CompressionEnded(int result, const std::string& lowName, const std::string& fastName);
  // Full Creation of a ladder: the rungs, their choice and the final on the
  // worker, then the project it made saved and loaded.
  void StartLadderCreation(const CFullCreationDlg& dialog);
  void LadderCreationEnded();

  void BuildLadderPickers();
  void ArrangeLadderPickers();
  void FillLadderPickers();
  void FitEncodingColumn();
  void OpenLadderView();
  void CloseLadder();
  void LeaveLadderProject();
  void FollowLadderRow(int frame);
  void ShowOnScreen(bool left, int movie);
  std::string LadderPath(int movie) const;
  // The ladder's movies as inputs of a job, by their paths in the project.
  std::vector<JobFile> LadderInputs() const;
  CAVIFile* FinalRateMovie();
  void OfferLadderMovies(int row, const QPoint& position);
  void AddLadderPart(bool left);
  // The frames and key frames the navigation steps through: LOW's, or the
  // ladder's common ones.
  int MovieLength() const;
  bool IsStepKey(int frame);
  int PrevStepKey(int frame);
  int NextStepKey(int frame);

  // Members in the order of their lives: the movies outlive the job that reads
  // them, the job outlives the thread that runs it.
  CAVIFile low_;
  CAVIFile fast_;
  LadderMovies ladder_;
  LadderFrames ladderFrames_;
  // The decoded frames of each movie's current interval, for its screen and
  // its popup.
  FrameCache lowFrames_;
  FrameCache fastFrames_;
  // Their decoding threads, which go before the caches and the movies.
  std::unique_ptr<PictureThread> lowPictures_;
  std::unique_ptr<PictureThread> fastPictures_;
  CCreationJob job_;
  CWinBaseThread thread_;
  CIniFile live_;
  CLanguageTexts texts_;
  std::map<int, std::unique_ptr<TextTarget>> textTargets_;
  DialogUnits units_;
  CDialogLayout layout_;
  bool layoutReady_ = false;

  CFullCreationDlg* fullCreation_ = nullptr;
  COracleOptionsDlg* oracleOptions_ = nullptr;
  COracleChartDlg* chart_ = nullptr;
  CWaitDlg* wait_ = nullptr;
  CMergeDlg* merge_ = nullptr;
  MessageBoxSink* sink_ = nullptr;

  CAVIScreen* lowScreen_ = nullptr;
  CAVIScreen* fastScreen_ = nullptr;
  std::unique_ptr<CAVIPopupDlg> lowPopup_;
  std::unique_ptr<CAVIPopupDlg> fastPopup_;
  QSlider* slider_ = nullptr;
  QLineEdit* currentBox_ = nullptr;
  QLineEdit* startBox_ = nullptr;
  QLineEdit* endBox_ = nullptr;
  QLineEdit* finalSizeBox_ = nullptr;
  QTableView* table_ = nullptr;
  EncodingTableModel* model_ = nullptr;
  QComboBox* priority_ = nullptr;
  QMenu* recentMenu_ = nullptr;
  QSpinBox* threads_ = nullptr;
  // Which ladder movies the screens show: the row's (item 0) or one picked.
  QComboBox* leftRung_ = nullptr;
  QComboBox* rightRung_ = nullptr;
  QLabel* status_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QLabel* percent_ = nullptr;
  std::map<std::string, QPushButton*> buttons_;
  std::map<int, QWidget*> controls_;
  // The controls that may grow with their texts, and their widths at start-up.
  std::map<QWidget*, int> growable_;

  int start_ = 0;
  int end_ = 0;
  bool busy_ = false;
  bool paused_ = false;
  bool stopped_ = false;
  bool chartPlaced_ = false;
  // The project file a ladder's Full Creation writes once it has run.
  std::string ladderProject_;
  // Set when the window closes: the job's calls are then answered at once.
  std::atomic<bool> closing_{false};
};

}  // namespace zembrel::ui
