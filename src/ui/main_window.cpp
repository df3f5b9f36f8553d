// The main window's set-up: its controls and their layout, the language
// texts, the worker thread, and its end.

#include "ui/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTableView>
#include <thread>

#include "ui/avi_popup.h"
#include "ui/avi_screen.h"
#include "ui/encoding_table_model.h"
#include "ui/full_creation_dialog.h"
#include "ui/language_targets.h"
#include "ui/message_box_sink.h"
#include "ui/oracle_chart.h"
#include "ui/oracle_options_dialog.h"
#include "ui/ui_text.h"
#include "ui/wait_dialog.h"

namespace zembrel::ui {
namespace {

// The start-up size: the window's template size in pixels.
constexpr int kStartWidth = 792;
constexpr int kStartHeight = 595;

struct ButtonSpec {
  const char* name;
  int id;
  const char* text;
  void (CMainDlg::*slot)();
};

QLineEdit* FrameBox(QWidget* parent, Qt::Alignment alignment = Qt::AlignCenter) {
  auto* box = new QLineEdit(parent);
  box->setReadOnly(true);
  box->setAlignment(alignment);
  box->setFocusPolicy(Qt::ClickFocus);
  return box;
}

}  // namespace

CMainDlg::CMainDlg(QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint) {
  setWindowTitle("Zembrel 1.4");
  sink_ = new MessageBoxSink(this);
  fullCreation_ = new CFullCreationDlg(*this);
  oracleOptions_ = new COracleOptionsDlg(this);
  chart_ = new COracleChartDlg(this);
  chart_->onIntervalClicked = [this](int frame) { GoToIntervalAt(frame); };
  wait_ = new CWaitDlg(this);
  BuildControls();
  live_.SetInt(kSliderSection, kSliderValueKey, 0);
  texts_.LoadFromProgramFolder("language.ini");
  RegisterTexts();
  texts_.ApplyTexts();
  SetSliderRange(low_.GetFileLength());
  ConnectWorker();
  status_->setText("Waiting!");
  UpdateFinalSize();
  RefreshControls(false);
  resize(std::max(kStartWidth, sizeHint().width()), std::max(kStartHeight, sizeHint().height()));
  setMinimumSize(size());
  qApp->installEventFilter(this);
}

CMainDlg::~CMainDlg() {
  qApp->removeEventFilter(this);
  StopWorker();
  // The table reads the host's list, which goes before the window's children.
  delete table_;
  delete model_;
}

void CMainDlg::BuildControls() {
  auto* top = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  left->addWidget(BuildPreview(), 1);
  left->addWidget(BuildMovieControl());
  top->addLayout(left, 1);
  top->addWidget(BuildCommands());
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top, 1);
  layout->addWidget(BuildListRow());
  layout->addWidget(BuildStatusLine());
}

QWidget* CMainDlg::BuildPreview() {
  auto* preview = new QWidget(this);
  auto* grid = new QGridLayout(preview);
  grid->setContentsMargins(0, 0, 0, 0);
  auto* lowLabel = new QLabel("AVI Screen 1 (Low)", preview);
  auto* fastLabel = new QLabel("AVI Screen 2 (Fast)", preview);
  labels_[1071] = lowLabel;
  labels_[1063] = fastLabel;
  lowScreen_ = new CAVIScreen(preview);
  fastScreen_ = new CAVIScreen(preview);
  lowScreen_->setObjectName("lowScreen");
  fastScreen_->setObjectName("fastScreen");
  lowScreen_->SetMovie(&low_);
  fastScreen_->SetMovie(&fast_);
  grid->addWidget(lowLabel, 0, 0);
  grid->addWidget(fastLabel, 0, 1);
  grid->addWidget(lowScreen_, 1, 0);
  grid->addWidget(fastScreen_, 1, 1);
  grid->setRowStretch(1, 1);
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(1, 1);
  connect(lowScreen_, &CAVIScreen::clicked, this, [this] { OnScreenClicked(true); });
  connect(fastScreen_, &CAVIScreen::clicked, this, [this] { OnScreenClicked(false); });
  lowPopup_ = std::make_unique<CAVIPopupDlg>();
  fastPopup_ = std::make_unique<CAVIPopupDlg>();
  lowPopup_->SetMovie(&low_);
  lowPopup_->SetScreen(lowScreen_);
  fastPopup_->SetMovie(&fast_);
  fastPopup_->SetScreen(fastScreen_);
  return preview;
}

QPushButton* CMainDlg::AddButton(const char* name, const char* text, void (CMainDlg::*slot)()) {
  auto* button = new QPushButton(Ui(text), this);
  button->setObjectName(name);
  button->setAutoDefault(false);
  connect(button, &QPushButton::clicked, this, slot);
  buttons_[name] = button;
  return button;
}

QGroupBox* CMainDlg::BuildMovieControl() {
  auto* box = new QGroupBox("Movie Control", this);
  labels_[1058] = box;
  auto* grid = new QGridLayout(box);
  auto* position = new QLabel("Movie Position", box);
  labels_[1059] = position;
  slider_ = new QSlider(Qt::Horizontal, box);
  slider_->setObjectName("slider");
  slider_->setTickPosition(QSlider::NoTicks);
  grid->addWidget(position, 0, 0);
  grid->addWidget(slider_, 0, 1, 1, 6);
  const ButtonSpec navigation[] = {
      {"first", 1012, "First", &CMainDlg::OnFirst},
      {"prevKey", 1006, "Prev Key", &CMainDlg::OnPrevKey},
      {"nextKey", 1007, "Next Key", &CMainDlg::OnNextKey},
      {"last", 1013, "Last", &CMainDlg::OnLast},
      {"prev", 1004, "Prev", &CMainDlg::OnPrev},
      {"setStart", 1010, "Set Start", &CMainDlg::OnSetStart},
      {"setEnd", 1011, "Set End", &CMainDlg::OnSetEnd},
      {"next", 1005, "Next", &CMainDlg::OnNext},
  };
  auto* moves = new QGridLayout;
  for (int i = 0; i < 8; ++i) {
    const ButtonSpec& spec = navigation[i];
    QPushButton* button = AddButton(spec.name, spec.text, spec.slot);
    labels_[spec.id] = button;
    moves->addWidget(button, i / 4, i % 4);
  }
  labels_[1014] = AddButton("addLow", "Add as \"low\" part", &CMainDlg::OnAddLow);
  labels_[1015] = AddButton("addFast", "Add as \"fast\" part", &CMainDlg::OnAddFast);
  moves->addWidget(buttons_["addLow"], 2, 0, 1, 2);
  moves->addWidget(buttons_["addFast"], 2, 2, 1, 2);
  buttons_["prev"]->setToolTip("Previous frame (keypad -, Left)");
  buttons_["next"]->setToolTip("Next frame (keypad +, Right)");
  buttons_["prevKey"]->setToolTip("Previous key frame (Page Up)");
  buttons_["nextKey"]->setToolTip("Next key frame (Page Down)");
  buttons_["first"]->setToolTip("First frame (Home)");
  buttons_["last"]->setToolTip("Last frame (End)");
  grid->addLayout(moves, 1, 0, 3, 3);
  labels_[1025] = AddButton("autoCreate", "Auto Create Encoding List", &CMainDlg::OnAutoCreate);
  grid->addWidget(buttons_["autoCreate"], 1, 3, Qt::AlignTop);
  currentBox_ = FrameBox(box);
  startBox_ = FrameBox(box);
  endBox_ = FrameBox(box);
  currentBox_->setObjectName("currentFrame");
  startBox_->setObjectName("startFrame");
  endBox_->setObjectName("endFrame");
  const std::pair<int, const char*> frameLabels[] = {
      {1060, "Current Frame:"}, {1061, "Start Frame:"}, {1062, "End Frame:"}};
  QLineEdit* frameBoxes[] = {currentBox_, startBox_, endBox_};
  for (int i = 0; i < 3; ++i) {
    auto* label = new QLabel(frameLabels[i].second, box);
    labels_[frameLabels[i].first] = label;
    grid->addWidget(label, 1 + i, 4);
    grid->addWidget(frameBoxes[i], 1 + i, 5);
  }
  grid->setColumnStretch(3, 1);
  return box;
}

QGroupBox* CMainDlg::BuildCommands() {
  auto* box = new QGroupBox("Commands", this);
  labels_[1056] = box;
  auto* column = new QVBoxLayout(box);
  const ButtonSpec commands[] = {
      {"reset", 1023, "Reset", &CMainDlg::OnReset},
      {"fullCreation", 1039, "Full Creation", &CMainDlg::OnFullCreation},
      {"selectLow", 1020, "Select \"low\" Movie", &CMainDlg::OnSelectLow},
      {"selectFast", 1021, "Select \"fast\" Movie", &CMainDlg::OnSelectFast},
      {"loadProject", 1022, "Load Project Settings", &CMainDlg::OnLoadProject},
      {"saveProject", 1019, "Save Project Settings", &CMainDlg::OnSaveProject},
      {"startCreating", 1002, "Start Creating", &CMainDlg::OnStartCreating},
      {"mergeAvis", 1069, "Merge AVIs", &CMainDlg::OnMergeAvis},
      {"about", 1018, "About", &CMainDlg::OnAbout},
  };
  for (const ButtonSpec& spec : commands) {
    if (spec.id == 1002 || spec.id == 1018) column->addSpacing(20);
    labels_[spec.id] = AddButton(spec.name, spec.text, spec.slot);
    column->addWidget(labels_[spec.id]);
  }
  column->addStretch(1);
  return box;
}

QWidget* CMainDlg::BuildListRow() {
  auto* row = new QWidget(this);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* listBox = new QGroupBox("Encoding List", row);
  auto* listLayout = new QVBoxLayout(listBox);
  table_ = new QTableView(listBox);
  table_->setObjectName("encodingList");
  model_ = new EncodingTableModel(List(), this);
  table_->setModel(model_);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setContextMenuPolicy(Qt::CustomContextMenu);
  table_->verticalHeader()->hide();
  table_->setMinimumHeight(110);
  const int widths[kColumnCount] = {100, 100, 250, 100, 150, 150};
  for (int column = 0; column < kColumnCount; ++column) {
    table_->setColumnWidth(column, widths[column]);
  }
  connect(table_, &QTableView::doubleClicked, this, [this] { OnListDoubleClick(); });
  connect(table_, &QTableView::customContextMenuRequested, this, &CMainDlg::OnListRightClick);
  listLayout->addWidget(table_);
  layout->addWidget(listBox, 1);

  auto* sizeBox = new QGroupBox(row);
  auto* sizeLayout = new QVBoxLayout(sizeBox);
  sizeLayout->addWidget(new QLabel("Final AVI Size:", sizeBox));
  finalSizeBox_ = FrameBox(sizeBox, Qt::AlignRight);
  finalSizeBox_->setObjectName("finalSize");
  sizeLayout->addWidget(finalSizeBox_);
  sizeLayout->addWidget(new QLabel("Thread Priority:", sizeBox));
  priority_ = new QComboBox(sizeBox);
  priority_->setObjectName("threadPriority");
  for (const std::string& item : ThreadPriorityItems()) priority_->addItem(Ui(item));
  priority_->setCurrentText("Normal");
  connect(priority_, &QComboBox::activated, this, &CMainDlg::OnPriorityChosen);
  sizeLayout->addWidget(priority_);
  sizeLayout->addStretch(1);
  sizeBox->setFixedWidth(buttons_["about"]->sizeHint().width() + 60);
  layout->addWidget(sizeBox);
  return row;
}

QWidget* CMainDlg::BuildStatusLine() {
  auto* line = new QWidget(this);
  auto* layout = new QHBoxLayout(line);
  layout->setContentsMargins(0, 0, 0, 0);
  status_ = new QLabel(line);
  status_->setObjectName("status");
  status_->setMinimumWidth(300);
  progress_ = new QProgressBar(line);
  progress_->setTextVisible(false);
  progress_->setRange(0, 100);
  progress_->setValue(0);
  progress_->setMaximumHeight(16);
  percent_ = new QLabel("0 %", line);
  percent_->setObjectName("percent");
  percent_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  percent_->setMinimumWidth(50);
  layout->addWidget(status_);
  layout->addWidget(progress_, 1);
  layout->addWidget(percent_);
  return line;
}

void CMainDlg::RegisterTexts() {
  textTargets_[kMainWindowControlId] = CaptionOf(this);
  for (auto& [id, widget] : labels_) {
    if (auto* button = qobject_cast<QPushButton*>(widget)) {
      textTargets_[id] = TextOf(button);
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
      textTargets_[id] = TextOf(label);
    } else if (auto* box = qobject_cast<QGroupBox*>(widget)) {
      textTargets_[id] = TitleOf(box);
    }
  }
  textTargets_[1000] = std::make_unique<HeldTextTarget>(lowScreen_);
  textTargets_[1003] = std::make_unique<HeldTextTarget>(fastScreen_);
  TextTarget* lowText = textTargets_[1000].get();
  TextTarget* fastText = textTargets_[1003].get();
  lowScreen_->SetTextSource([this, lowText] { return texts_.GetText(lowText); });
  fastScreen_->SetTextSource([this, fastText] { return texts_.GetText(fastText); });
  RegisterMainWindowTexts(texts_, [this](int id) -> TextTarget* {
    auto found = textTargets_.find(id);
    return found == textTargets_.end() ? nullptr : found->second.get();
  });
}

void CMainDlg::ConnectWorker() {
  job_.host = this;
  job_.lowMovie = &low_;
  job_.fastMovie = &fast_;
  job_.pauseGate = &thread_.GetPauseGate();
  job_.compressionOptionsSource = fullCreation_;
  thread_.SetJob(&job_);
  thread_.Start();
}

void CMainDlg::SignalWorker() {
  // The run that just ended may not have reset its event yet.
  thread_.WaitUntilIdle();
  thread_.Signal();
}

// A running job finishes (a compression is aborted); its calls meanwhile
// are answered at once, and those already on their way are served here.
void CMainDlg::StopWorker() {
  if (stopped_) return;
  stopped_ = true;
  closing_ = true;
  sink_->Silence();
  job_.abort = true;
  std::atomic<bool> joined{false};
  std::thread stopper([this, &joined] {
    thread_.Stop();
    joined = true;
  });
  while (!joined) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  stopper.join();
  lowPopup_->hide();
  fastPopup_->hide();
}

void CMainDlg::done(int result) {
  hide();
  StopWorker();
  QDialog::done(result);
}

void CMainDlg::closeEvent(QCloseEvent* event) {
  event->accept();
  done(QDialog::Rejected);
}

// Enter clicks the button that has the focus; elsewhere it closes the window
// as Escape does, since the window has no default button.
void CMainDlg::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    if (auto* button = qobject_cast<QPushButton*>(focusWidget())) {
      button->click();
    } else {
      done(QDialog::Accepted);
    }
    return;
  }
  QDialog::keyPressEvent(event);
}

void CMainDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  RefreshControls(true);
}

void CMainDlg::OnPriorityChosen(int index) {
  std::string item = Program(priority_->itemText(index));
  thread_.ApplyPriorityItem(item);
  paused_ = thread_.IsPaused();
}

}  // namespace zembrel::ui
