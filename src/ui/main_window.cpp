// The main window's set-up: its controls and their layout, the language
// texts, the worker thread, and its end.

#include "ui/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTableView>
#include <thread>

#include "ui/app_icon.h"
#include "ui/avi_popup.h"
#include "ui/avi_screen.h"
#include "ui/desktop_settings.h"
#include "ui/eliding_widgets.h"
#include "ui/encoding_table_model.h"
#include "ui/full_creation_dialog.h"
#include "ui/language_targets.h"
#include "ui/merge_dialog.h"
#include "ui/message_box_sink.h"
#include "ui/oracle_chart.h"
#include "ui/oracle_options_dialog.h"
#include "ui/ui_text.h"
#include "ui/wait_dialog.h"

namespace zembrel::ui {
namespace {

// The window's controls as the template places them, in dialog units.
enum class ControlKind { kLabel, kRightLabel, kButton, kGroup, kFrameBox, kSizeBox };

// One row of kControls. The id keys the widget in controls_ and ties it to kAnchors, kButtonSlots
// and the language texts; Place maps the area from dialog units to pixels. The name becomes the
// object name, and button rows leave it null because BuildControls names buttons from
// kButtonSlots. The text is not used for the two read-only box kinds.
struct ControlSpec {
  int id;
  ControlKind kind;
  const char* text;
  QRect area;
  const char* name;
};

// Every control that the layout moves, with its anchor kind, in the order of
// registration.
const std::pair<int, int> kAnchors[] = {
    {1039, kAnchorRightTop},         {1069, kAnchorRightBottom},   {1023, kAnchorRightTop},
    {1020, kAnchorRightTop},         {1021, kAnchorRightTop},      {1022, kAnchorRightTop},
    {1019, kAnchorRightTop},         {1002, kAnchorRightBottom},   {1018, kAnchorRightBottom},
    {1056, kAnchorRightStretchTall}, {1026, kAnchorStretchBottom}, {1028, kAnchorLeftBottomToo},
    {1064, kAnchorRightBottom},      {1074, kAnchorRightBottom},   {1073, kAnchorRightBottom},
    {1030, kAnchorRightBottom},      {1079, kAnchorRightBottom},   {1080, kAnchorRightBottom},
    {1057, kAnchorStretchBottom},    {1009, kAnchorStretchBottom}, {1058, kAnchorStretchBottom},
    {1014, kAnchorLeftBottom},       {1015, kAnchorLeftBottom},    {1004, kAnchorLeftBottom},
    {1010, kAnchorLeftBottom},       {1011, kAnchorLeftBottom},    {1005, kAnchorLeftBottom},
    {1012, kAnchorLeftBottom},       {1006, kAnchorLeftBottom},    {1007, kAnchorLeftBottom},
    {1013, kAnchorLeftBottom},       {1025, kAnchorLeftBottom},    {1008, kAnchorRightBottom},
    {1016, kAnchorRightBottom},      {1017, kAnchorRightBottom},   {1001, kAnchorStretchBottom},
    {1059, kAnchorLeftBottom},       {1060, kAnchorRightBottom},   {1061, kAnchorRightBottom},
    {1062, kAnchorRightBottom},
};

// Joins a button of kControls to the member function its click calls. The name is both the object
// name and the key in buttons_, which BuildControls uses again for the tooltips.
struct ButtonSpec {
  int id;
  const char* name;
  void (CMainDlg::*slot)();
};

// Each id here needs a kButton row in kControls: BuildControls casts the widget to QPushButton
// unchecked, and an id with no control would give it a null pointer.
const ButtonSpec kButtonSlots[] = {
    {1012, "first", &CMainDlg::OnFirst},
    {1006, "prevKey", &CMainDlg::OnPrevKey},
    {1007, "nextKey", &CMainDlg::OnNextKey},
    {1013, "last", &CMainDlg::OnLast},
    {1004, "prev", &CMainDlg::OnPrev},
    {1010, "setStart", &CMainDlg::OnSetStart},
    {1011, "setEnd", &CMainDlg::OnSetEnd},
    {1005, "next", &CMainDlg::OnNext},
    {1014, "addLow", &CMainDlg::OnAddLow},
    {1015, "addFast", &CMainDlg::OnAddFast},
    {1025, "autoCreate", &CMainDlg::OnAutoCreate},
    {1023, "reset", &CMainDlg::OnReset},
    {1039, "fullCreation", &CMainDlg::OnFullCreation},
    {1020, "selectLow", &CMainDlg::OnSelectLow},
    {1021, "selectFast", &CMainDlg::OnSelectFast},
    {1022, "loadProject", &CMainDlg::OnLoadProject},
    {1019, "saveProject", &CMainDlg::OnSaveProject},
    {1002, "startCreating", &CMainDlg::OnStartCreating},
    {1069, "mergeAvis", &CMainDlg::OnMergeAvis},
    {1018, "about", &CMainDlg::OnAbout},
};

// Group boxes first: they are drawn under the controls they frame.
const ControlSpec kControls[] = {
    {1058, ControlKind::kGroup, "Movie Control", {5, 170, 410, 90}, "movieControl"},
    {1057, ControlKind::kGroup, "Encoding List", {5, 265, 515, 80}, "encodingListBox"},
    {1056, ControlKind::kGroup, "Commands", {425, 10, 95, 250}, "commands"},
    {1074, ControlKind::kGroup, "", {425, 265, 95, 80}, "sizeBox"},
    {1071, ControlKind::kLabel, "AVI Screen 1 (Low)", {5, 5, 190, 8}, "lowLabel"},
    {1063, ControlKind::kLabel, "AVI Screen 2 (Fast)", {215, 5, 175, 8}, "fastLabel"},
    {1059, ControlKind::kLabel, "Movie Position", {15, 185, 50, 8}, "positionLabel"},
    {1012, ControlKind::kButton, "First", {15, 200, 35, 14}, nullptr},
    {1006, ControlKind::kButton, "Prev Key", {60, 200, 35, 14}, nullptr},
    {1007, ControlKind::kButton, "Next Key", {105, 200, 35, 14}, nullptr},
    {1013, ControlKind::kButton, "Last", {150, 200, 35, 14}, nullptr},
    {1004, ControlKind::kButton, "Prev", {15, 220, 35, 14}, nullptr},
    {1010, ControlKind::kButton, "Set Start", {60, 220, 35, 14}, nullptr},
    {1011, ControlKind::kButton, "Set End", {105, 220, 35, 14}, nullptr},
    {1005, ControlKind::kButton, "Next", {150, 220, 35, 14}, nullptr},
    {1014, ControlKind::kButton, "Add as \"low\" part", {15, 240, 80, 14}, nullptr},
    {1015, ControlKind::kButton, "Add as \"fast\" part", {105, 240, 80, 14}, nullptr},
    {1025, ControlKind::kButton, "Auto Create Encoding List", {215, 200, 90, 14}, nullptr},
    {1060, ControlKind::kLabel, "Current Frame:", {315, 202, 55, 8}, "currentLabel"},
    {1008, ControlKind::kFrameBox, "", {371, 200, 35, 14}, "currentFrame"},
    {1061, ControlKind::kLabel, "Start Frame:", {315, 222, 55, 8}, "startLabel"},
    {1016, ControlKind::kFrameBox, "", {371, 220, 35, 14}, "startFrame"},
    {1062, ControlKind::kLabel, "End Frame:", {315, 242, 55, 8}, "endLabel"},
    {1017, ControlKind::kFrameBox, "", {371, 240, 35, 14}, "endFrame"},
    {1023, ControlKind::kButton, "Reset", {435, 25, 75, 14}, nullptr},
    {1039, ControlKind::kButton, "Full Creation", {435, 45, 75, 14}, nullptr},
    {1020, ControlKind::kButton, "Select \"low\" Movie", {435, 65, 75, 14}, nullptr},
    {1021, ControlKind::kButton, "Select \"fast\" Movie", {435, 85, 75, 14}, nullptr},
    {1022, ControlKind::kButton, "Load Project Settings", {435, 105, 75, 14}, nullptr},
    {1019, ControlKind::kButton, "Save Project Settings", {435, 125, 75, 14}, nullptr},
    {1002, ControlKind::kButton, "Start Creating", {435, 175, 75, 15}, nullptr},
    {1069, ControlKind::kButton, "Merge AVIs", {435, 195, 75, 14}, nullptr},
    {1018, ControlKind::kButton, "About", {435, 235, 75, 14}, nullptr},
    {1073, ControlKind::kLabel, "Final AVI Size:", {435, 275, 80, 8}, "finalSizeLabel"},
    {1030, ControlKind::kSizeBox, "", {435, 285, 75, 14}, "finalSize"},
    {1080, ControlKind::kLabel, "Thread Priority:", {435, 305, 48, 8}, "priorityLabel"},
    {1028, ControlKind::kLabel, "", {5, 351, 200, 8}, "status"},
    {1064, ControlKind::kRightLabel, "0 %", {485, 351, 34, 8}, "percent"},
};

// Ours, not the template's: the recent projects under the project buttons.
constexpr int kRecentProjectsId = 2001;
const QRect kRecentProjectsArea(435, 145, 75, 14);
// Ours too: how many threads measure and compress, under the priority.
constexpr int kThreadsLabelId = 2002;
// The added ids start at 2001, clear of the template's 1000 to 1080, because controls_ holds both
// in one map and a shared id would replace a control.
constexpr int kThreadsBoxId = 2003;
// The closed priority box starts at 315 and takes at least 14 units, to 329. The threads box runs
// from 331 to 344, inside the size group's frame, which ends at 345 (265 + 80).
const QRect kThreadsLabelArea(435, 334, 30, 8);
const QRect kThreadsBoxArea(470, 331, 40, 13);
const QRect kLowScreenArea(5, 15, 200, 150);
const QRect kFastScreenArea(215, 15, 200, 150);
const QRect kSliderArea(65, 183, 345, 15);
// Down to the group's frame (the template leaves 5 units): six rows show.
const QRect kListArea(15, 275, 400, 69);
const QRect kPriorityArea(435, 315, 75, 145);
const QRect kProgressArea(211, 350, 269, 11);
const QSize kTemplateSize(528, 366);

// A line edit used as a display: it cannot be edited, but its text can still be selected with the
// mouse. Click focus keeps it out of the Tab order.
QLineEdit* FrameBox(QWidget* parent, Qt::Alignment alignment) {
  auto* box = new QLineEdit(parent);
  box->setReadOnly(true);
  box->setAlignment(alignment);
  box->setFocusPolicy(Qt::ClickFocus);
  return box;
}

// Makes the widget for one row, owned by the parent through Qt. It has no position yet and is not
// in controls_; the caller passes it to Place for both.
QWidget* MakeControl(QWidget* parent, const ControlSpec& spec) {
  QWidget* control = nullptr;
  switch (spec.kind) {
    case ControlKind::kLabel:
    case ControlKind::kRightLabel: {
      auto* label = new ElidingLabel(Ui(spec.text), parent);
      if (spec.kind == ControlKind::kRightLabel) label->setAlignment(Qt::AlignRight);
      control = label;
      break;
    }
    case ControlKind::kButton: {
      auto* button = new ElidingButton(Ui(spec.text), parent);
      // Push buttons in a QDialog are auto-default unless told otherwise, which would give the
      // window a default button. keyPressEvent counts on there being none.
      button->setAutoDefault(false);
      control = button;
      break;
    }
    case ControlKind::kGroup:
      control = new QGroupBox(Ui(spec.text), parent);
      break;
    case ControlKind::kFrameBox:
      control = FrameBox(parent, Qt::AlignCenter);
      break;
    case ControlKind::kSizeBox:
      control = FrameBox(parent, Qt::AlignRight | Qt::AlignVCenter);
      break;
  }
  if (spec.name) control->setObjectName(spec.name);
  return control;
}

}  // namespace

// The order matters. Controls must exist before RegisterLayout and RegisterTexts look them up, and
// the language file is loaded before the texts are registered, since registration already takes
// them from it. FitControls follows ApplyTexts so that it meets the final captions. ConnectWorker
// starts the thread only after BuildThreadsBox has put the count in the job. The frame cache
// budget is split evenly between the two movies.
CMainDlg::CMainDlg(QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      lowFrames_(FrameCacheBytes() / 2),
      fastFrames_(FrameCacheBytes() / 2),
      lowPictures_(std::make_unique<PictureThread>(low_, lowFrames_)),
      fastPictures_(std::make_unique<PictureThread>(fast_, fastFrames_)),
      units_(DialogUnits::Of(font())) {
  setWindowTitle("Zembrel 1.4");
  setWindowIcon(AppIcon());
  sink_ = new MessageBoxSink(this);
  fullCreation_ = new CFullCreationDlg(*this);
  oracleOptions_ = new COracleOptionsDlg(this);
  chart_ = new COracleChartDlg(this);
  chart_->onIntervalClicked = [this](int frame) { GoToIntervalAt(frame); };
  wait_ = new CWaitDlg(this);
  merge_ = new CMergeDlg(this);
  BuildControls();
  RegisterLayout();
  live_.SetInt(kSliderSection, kSliderValueKey, 0);
  texts_.LoadFromProgramFolder("language.ini");
  RegisterTexts();
  texts_.ApplyTexts();
  FitControls();
  SetSliderRange(low_.GetFileLength());
  ConnectWorker();
  status_->setText("Waiting!");
  layoutReady_ = true;
  UpdateFinalSize();
  RefreshControls(false);
  // Installed on the application, the filter also sees events of the popups and dialogs, not just
  // this window's. It goes in last, once the members are set up, and the destructor takes it out
  // first.
  qApp->installEventFilter(this);
}

// The worker is stopped first because its job points at this window's movies and at the Full
// Creation dialog. The picture threads end next, as they were built on the movies and their frame
// caches. After a normal close, done has already run StopWorker, which then returns at once.
CMainDlg::~CMainDlg() {
  qApp->removeEventFilter(this);
  StopWorker();
  lowPictures_.reset();
  fastPictures_.reset();
  // The table reads the host's list, which goes before the window's children.
  delete table_;
  delete model_;
}

QWidget* CMainDlg::Control(int id) const {
  auto found = controls_.find(id);
  return found == controls_.end() ? nullptr : found->second;
}

void CMainDlg::Place(int id, QWidget* control, const QRect& area) {
  control->setGeometry(units_.Map(area));
  controls_[id] = control;
}

void CMainDlg::BuildControls() {
  resize(units_.Map(QRect(QPoint(0, 0), kTemplateSize)).size());
  for (const ControlSpec& spec : kControls) {
    QWidget* control = MakeControl(this, spec);
    Place(spec.id, control, spec.area);
    // A label whose text is wider than the template's room (the font is not
    // the template's) grows to the right rather than cutting the text.
    if (qobject_cast<QLabel*>(control) && control->sizeHint().width() > control->width()) {
      control->resize(control->sizeHint().width(), control->height());
    }
  }
  for (const ButtonSpec& spec : kButtonSlots) {
    auto* button = static_cast<QPushButton*>(controls_[spec.id]);
    button->setObjectName(spec.name);
    connect(button, &QPushButton::clicked, this, spec.slot);
    buttons_[spec.name] = button;
  }
  // The groups are siblings of the controls they frame, not their parents, so only the stacking
  // order keeps those controls visible and open to the mouse.
  for (int id : {1058, 1057, 1056, 1074}) controls_[id]->lower();
  BuildScreens();
  BuildSlider();
  BuildList();
  BuildPriorityBox();
  BuildThreadsBox();
  BuildRecentProjects();
  BuildLadderPickers();
  progress_ = new QProgressBar(this);
  progress_->setObjectName("progress");
  progress_->setTextVisible(false);
  progress_->setRange(0, 100);
  progress_->setValue(0);
  Place(1026, progress_, kProgressArea);
  status_ = static_cast<QLabel*>(controls_[1028]);
  percent_ = static_cast<QLabel*>(controls_[1064]);
  currentBox_ = static_cast<QLineEdit*>(controls_[1008]);
  startBox_ = static_cast<QLineEdit*>(controls_[1016]);
  endBox_ = static_cast<QLineEdit*>(controls_[1017]);
  finalSizeBox_ = static_cast<QLineEdit*>(controls_[1030]);
  buttons_["prev"]->setToolTip("Previous frame (keypad -, Left)");
  buttons_["next"]->setToolTip("Next frame (keypad +, Right)");
  buttons_["prevKey"]->setToolTip("Previous key frame (Page Up)");
  buttons_["nextKey"]->setToolTip("Next key frame (Page Down)");
  buttons_["first"]->setToolTip("First frame (Home)");
  buttons_["last"]->setToolTip("Last frame (End)");
}

// Each side has one movie and one picture thread, shared by the screen in the window and its
// popup. The picture threads were made in the constructor's initializer list, so their pointers
// are ready here. The screens' ids are not in kAnchors; ArrangeScreens sizes them instead.
void CMainDlg::BuildScreens() {
  lowScreen_ = new CAVIScreen(this);
  fastScreen_ = new CAVIScreen(this);
  lowScreen_->setObjectName("lowScreen");
  fastScreen_->setObjectName("fastScreen");
  lowScreen_->SetMovie(&low_);
  fastScreen_->SetMovie(&fast_);
  setAcceptDrops(true);
  lowScreen_->setAcceptDrops(true);
  fastScreen_->setAcceptDrops(true);
  Place(1000, lowScreen_, kLowScreenArea);
  Place(1003, fastScreen_, kFastScreenArea);
  connect(lowScreen_, &CAVIScreen::clicked, this, [this] { OnScreenClicked(true); });
  connect(fastScreen_, &CAVIScreen::clicked, this, [this] { OnScreenClicked(false); });
  // Windows of their own, but the window's: a modal main window lets them
  // take input and the window manager keeps them above it.
  lowPopup_ = std::make_unique<CAVIPopupDlg>(this);
  fastPopup_ = std::make_unique<CAVIPopupDlg>(this);
  lowPopup_->setObjectName("lowPopup");
  fastPopup_->setObjectName("fastPopup");
  lowPopup_->SetMovie(&low_);
  lowPopup_->SetScreen(lowScreen_);
  fastPopup_->SetMovie(&fast_);
  fastPopup_->SetScreen(fastScreen_);
  lowScreen_->SetPictureSource(lowPictures_.get());
  lowPopup_->SetPictureSource(lowPictures_.get());
  fastScreen_->SetPictureSource(fastPictures_.get());
  fastPopup_->SetPictureSource(fastPictures_.get());
}

void CMainDlg::BuildSlider() {
  slider_ = new QSlider(Qt::Horizontal, this);
  slider_->setObjectName("slider");
  slider_->setTickPosition(QSlider::NoTicks);
  Place(1001, slider_, kSliderArea);
}

void CMainDlg::BuildList() {
  table_ = new QTableView(this);
  table_->setObjectName("encodingList");
  model_ = new EncodingTableModel(List(), this);
  table_->setModel(model_);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setContextMenuPolicy(Qt::CustomContextMenu);
  table_->verticalHeader()->hide();
  table_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  table_->horizontalHeader()->setStretchLastSection(true);
  connect(table_, &QTableView::customContextMenuRequested, this, &CMainDlg::OnListRightClick);
  Place(1009, table_, kListArea);
  FitListRows();
}

// Rows one line of text high and columns as wide as their widest text, so
// that at the start-up size six rows show without a scroll bar across.
void CMainDlg::FitListRows() {
  // With a text height of 16 pixels, rows are 18 high and the header 20, and each column gets 16 /
  // 2 + 4 = 12 pixels beyond its sample text, or more if its header title needs it.
  QFontMetrics metrics(table_->font());
  int line = metrics.height();
  table_->verticalHeader()->setMinimumSectionSize(line + 2);
  table_->verticalHeader()->setDefaultSectionSize(line + 2);
  table_->horizontalHeader()->setFixedHeight(line + 4);
  const char* widest[kColumnCount] = {
      "000000",        "000000",         "00:00:00,000 - 00:00:00,000",
      "Fast Encoding", "000,000 KBytes", "000,000 KBytes"};
  QHeaderView* header = table_->horizontalHeader();
  for (int column = 0; column < kColumnCount; ++column) {
    int text = metrics.horizontalAdvance(widest[column]) + line / 2 + 4;
    table_->setColumnWidth(column, std::max(header->sectionSizeHint(column), text));
  }
}

void CMainDlg::BuildPriorityBox() {
  priority_ = new QComboBox(this);
  priority_->setObjectName("threadPriority");
  for (const std::string& item : ThreadPriorityItems()) priority_->addItem(Ui(item));
  priority_->setCurrentText("Normal");
  priority_->setMaxVisibleItems(7);
  // The activated signal comes from the user's choice alone, so setCurrentText above does not
  // reach OnPriorityChosen.
  connect(priority_, &QComboBox::activated, this, &CMainDlg::OnPriorityChosen);
  // The template's height is the open list's; closed, the box is one line.
  QRect area = units_.Map(kPriorityArea);
  area.setHeight(std::max(priority_->sizeHint().height(), units_.Map(QRect(0, 0, 1, 14)).height()));
  priority_->setGeometry(area);
  // Entered by hand, because Place would set the height of the whole open list again.
  // RegisterLayout needs the entry, as kAnchors names this id.
  controls_[1079] = priority_;
}

// The next job takes the count; it is remembered for the next start.
void CMainDlg::BuildThreadsBox() {
  Place(kThreadsLabelId, new QLabel("Threads:", this), kThreadsLabelArea);
  threads_ = new QSpinBox(this);
  threads_->setObjectName("threadCount");
  threads_->setRange(1, MaxJobThreads());
  int remembered = RememberedThreadCount();
  // A remembered count above 0 wins over the default. The box clamps it to its range: with a
  // maximum of 8, a remembered 12 becomes 8. That is why the job takes its count from the box.
  threads_->setValue(remembered > 0 ? remembered : JobThreadCount(0));
  job_.threadCount = threads_->value();
  // Connected after setValue, so filling the box at the start stores nothing.
  connect(threads_, &QSpinBox::valueChanged, this, [this](int count) {
    job_.threadCount = count;
    // A count equal to the default is stored as 0, which the next start reads as no choice. If the
    // default is 8, picking 8 stores 0 and picking 6 stores 6; should a later start have a default
    // of 16, the box shows 16 in the first case and 6 in the second.
    RememberThreadCount(count == JobThreadCount(0) ? 0 : count);
  });
  Place(kThreadsBoxId, threads_, kThreadsBoxArea);
}

// Beside the project buttons, in the room the template leaves above
// "Start Creating"; a menu of the last projects, newest first.
void CMainDlg::BuildRecentProjects() {
  auto* button = new ElidingButton("Recent Projects", this);
  button->setObjectName("recentProjects");
  button->setAutoDefault(false);
  recentMenu_ = new QMenu(button);
  recentMenu_->setObjectName("recentMenu");
  button->setMenu(recentMenu_);
  connect(recentMenu_, &QMenu::aboutToShow, this, &CMainDlg::FillRecentMenu);
  Place(kRecentProjectsId, button, kRecentProjectsArea);
  buttons_["recentProjects"] = button;
}

// Must run after BuildControls: the index operator would add a null entry for an id of kAnchors
// that is not yet in controls_ and hand that null to the layout.
void CMainDlg::RegisterLayout() {
  layout_.SetMinimumSize(this, true, true, -1, -1);
  setMinimumSize(layout_.MinimumSize());
  for (auto [id, kind] : kAnchors) {
    layout_.AddControl(this, controls_[id], kind);
    if (kind == kAnchorLeftBottom) growable_[controls_[id]] = controls_[id]->width();
  }
  layout_.AddControl(this, controls_[kRecentProjectsId], kAnchorRightTop);
  for (int id : {kThreadsLabelId, kThreadsBoxId})
    layout_.AddControl(this, controls_[id], kAnchorRightBottom);
}

// The screens share the room that the window gains left of "Commands" and
// above "Movie Control"; the FAST screen and its label start halfway. At the
// start-up size they stand as the template has them.
void CMainDlg::ArrangeScreens() {
  QRect low = units_.Map(kLowScreenArea);
  QRect fast = units_.Map(kFastScreenArea);
  // The room gained is read from how far the neighbouring groups have moved from their template
  // places. If Commands has moved 200 pixels right, each screen grows by 100 and the FAST screen
  // starts 100 further right, so the gaps between the screens and before Commands stay as they
  // were. An odd pixel is left over.
  int wider = (controls_[1056]->x() - units_.X(425)) / 2;
  int taller = controls_[1058]->y() - units_.Y(170);
  lowScreen_->setGeometry(low.x(), low.y(), low.width() + wider, low.height() + taller);
  int half = fast.x() + wider;
  fastScreen_->setGeometry(half, fast.y(), low.width() + wider, low.height() + taller);
  QWidget* fastLabel = controls_[1063];
  fastLabel->setGeometry(half, fastLabel->y(), low.width() + wider, fastLabel->height());
}

// ArrangeAll has to come first, since ArrangeScreens measures from where the groups stand after
// it; the other way round the screens would lag one resize behind. The early return covers resizes
// that arrive before the constructor is through.
void CMainDlg::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  if (!layoutReady_) return;
  layout_.ArrangeAll();
  ArrangeScreens();
  FitControls();
  ArrangeLadderPickers();
}

// Makes a text target for each control that shows a caption, chosen by its Qt type. Line edits,
// the slider and the table match none of the casts and get no entry. RegisterLanguageTable comes
// last because its lookup reads the finished map.
void CMainDlg::RegisterTexts() {
  textTargets_[kMainWindowControlId] = CaptionOf(this);
  for (auto& [id, widget] : controls_) {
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
  // The callback asks texts_ anew at each call, so a text changed later need not be handed to the
  // screen again. It holds a plain pointer, so entries 1000 and 1003 must not be replaced while
  // the screens can still ask.
  lowScreen_->SetTextSource([this, lowText] { return texts_.GetText(lowText); });
  fastScreen_->SetTextSource([this, fastText] { return texts_.GetText(fastText); });
  RegisterLanguageTable();
}

// Each text takes the language file's, or its default, as it is registered.
void CMainDlg::RegisterLanguageTable() {
  RegisterMainWindowTexts(texts_, [this](int id) -> TextTarget* {
    auto found = textTargets_.find(id);
    return found == textTargets_.end() ? nullptr : found->second.get();
  });
  std::map<std::string, TextTarget*> dialog = fullCreation_->TextTargets();
  // The lookup catches the local map by reference, so it can be used only while this call lasts. A
  // key without a target gives null.
  RegisterFullCreationTexts(texts_, [&dialog](const std::string& key) -> TextTarget* {
    auto found = dialog.find(key);
    return found == dialog.end() ? nullptr : found->second;
  });
}

// The job is filled in before the thread gets it and starts. It points into this window, so the
// thread must be stopped before the window's members go.
void CMainDlg::ConnectWorker() {
  job_.host = this;
  job_.lowMovie = &low_;
  job_.fastMovie = &fast_;
  job_.pauseGate = &thread_.GetPauseGate();
  job_.compressionOptionsSource = fullCreation_;
  thread_.SetJob(&job_);
  thread_.Start();
}

// Blocks the caller until the worker is idle, then wakes it for the next run. A signal given too
// early could be lost, wiped out by the old run's late reset.
void CMainDlg::SignalWorker() {
  // The run that just ended may not have reset its event yet.
  thread_.WaitUntilIdle();
  thread_.Signal();
}

// A running job finishes (a compression is aborted); its calls meanwhile
// are answered at once, and those already on their way are served here.
void CMainDlg::StopWorker() {
  // Both done and the destructor call this, and events served below can lead back here. The flag
  // is set before any work, so a second call returns at once.
  if (stopped_) return;
  stopped_ = true;
  closing_ = true;
  sink_->Silence();
  job_.abort = true;
  std::atomic<bool> joined{false};
  // Stop waits for the worker to end, so it runs on a helper thread while this one goes on serving
  // events. Waiting here directly could leave both stuck: the worker on a call to the window, the
  // window on the worker. The helper uses the local flag by reference, so it is joined before this
  // function returns.
  std::thread stopper([this, &joined] {
    thread_.Stop();
    joined = true;
  });
  while (!joined) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  stopper.join();
  lowPopup_->hide();
  fastPopup_->hide();
}

// Escape, Enter and the window's close button all lead here. If the user declines to abort,
// nothing has changed yet and the window stays. Otherwise it hides first, and the wait for the
// worker happens out of sight.
void CMainDlg::done(int result) {
  if (!stopped_ && !AbortConfirmed()) return;
  hide();
  StopWorker();
  QDialog::done(result);
}

// A file being written is abandoned, not finished out of sight: the user
// says so first, as for the compression.
bool CMainDlg::AbortConfirmed() {
  // Nothing to ask when no job runs or its abort is already under way.
  if (!busy_ || job_.abort.load()) return true;
  if (wait_->IsWaiting()) {
    if (!wait_->AbortConfirmed()) return false;
    job_.abort = true;
    wait_->Dismiss();
    return true;
  }
  // With no wait box open, only writing the final file and merging ask; other modes are stopped
  // without a question. This branch leaves the abort flag alone, since StopWorker raises it once
  // done goes on.
  if (job_.GetMode() != kModeWriteFinal && job_.GetMode() != kModeMerge) return true;
  return QMessageBox::question(this, "Zembrel", "Abort Writing! Are you sure?",
                               QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

void CMainDlg::closeEvent(QCloseEvent* event) {
  // Ignored so that Qt does not close the window by itself: done decides, and the window stays
  // open if the user declines.
  event->ignore();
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
  // The pause state is read back from the thread after the item is applied, not worked out from
  // the item's text.
  paused_ = thread_.IsPaused();
}

}  // namespace zembrel::ui
