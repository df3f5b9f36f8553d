/*
 * Runs a modal dialog whose settings live in its members; exec has ShowValues copy them into the
 * controls. While the dialog is open, sliders, check boxes, lists and file buttons write to the
 * members at once, and so do the oracle and comparison edits when they hold a number. The size and
 * PSNR edits are read only in OnStart, which accepts once the numbers in use can be read. A size
 * limit and a quality target exclude each other, each one's handler unticking the other. quiet_
 * marks slider moves made by the program, which must not change a value.
 */
#include "ui/oracle_options_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>

#include "ui/file_dialogs.h"
#include "ui/file_filters.h"
#include "ui/number_text.h"
#include "ui/ui_text.h"

namespace zembrel::ui {
namespace {

// \xB4 is a single byte, so this text is not UTF-8 and has to pass through Ui before Qt shows it.
// The escape takes in every hex digit that follows, so it ends where it should because the next
// letter is a t.
const char* const kHelpText =
    "Original File: You have to select the original AVI file.\r\n\r\n"
    "Oracle File: File that is created by the oracle. If you want to change the Oracle Value "
    "later, all values are taken from this file (Oracle Values are only calculated one time)."
    "\r\n\r\nOracle Value: For every intervall (from key frame to key frame) is calculated the "
    "value of the quality of the encoding with LOW- and FAST-Motion. The oracle "
    "decides, which encoding is taken (LOW or FAST) depending of the quality of encoding. The "
    "oracle value is important for the oracle."
    " More positive value means more LOW Encoding. More negative value means more FAST "
    "Encoding. Example: You choose 5% "
    "as oracle value; the quality of the FAST-part has to be 5% bigger than the LOW-Part, when "
    "the oracle decides for the FAST-part. If not, it chooses the LOW-Part. "
    "The same counts for negative values.\r\n\r\n"
    "Comparison: The Comparison Value (Extended Oracle Value) is important for the difference "
    "between the Low-encoded frame and the Fast-encoded frame. If the quality of both encoded "
    "frames is "
    "identical (depends on the Comparison Value), then the Oracle compares the size in KBytes of "
    "the intervall from start key frame to end key frame and takes the smaller part. The final "
    "AVI gets smaller. "
    "0% means that the Oracle doesn\xB4t compare both frames. If the difference of both qualities "
    "is bigger than the Comparison Value, then the frames are different. If not, they are "
    "identical. And then the Oracle compares the size in KBytes of the intervall."
    "\r\n\r\nMaximum Limit AVI File Size: You can specify a value, which presents a maximum file "
    "size limit in KBytes. The size of final AVI doesn\xB4t be bigger than this limit.";

// Moves a slider without taking its position as the value.
void QuietSetValue(QSlider* slider, int position, bool& quiet) {
  // setValue emits valueChanged before it returns, so the flag has to be up during the call. The
  // former state is put back, not false, which lets calls nest.
  bool was = quiet;
  quiet = true;
  slider->setValue(position);
  quiet = was;
}

QSlider* ValueSlider(QWidget* parent, int low, int high) {
  auto* slider = new QSlider(Qt::Horizontal, parent);
  slider->setRange(low, high);
  return slider;
}

// The slider and its edit hold one value; each follows the other. Every move of
// the slider by the user (drag, click in the groove, keys, wheel) is taken;
// the moves the program makes itself (`quiet`) are not. A text that is not
// (yet) a number leaves both as they are; "Start" refuses it.
void PairSliderAndEdit(QSlider* slider, QLineEdit* edit, float& value, bool& quiet) {
  // value and quiet are held by reference, so they must outlive the connection; the constructor
  // passes the dialog's own members.
  QObject::connect(slider, &QSlider::valueChanged, edit, [edit, &value, &quiet](int position) {
    if (quiet) return;
    value = float(position);
    // setText does not emit textEdited, so the edit's handler below is not run and the two do not
    // call each other in a loop.
    edit->setText(TwoDecimals(value));
  });
  QObject::connect(edit, &QLineEdit::textEdited, slider,
                   [slider, &value, &quiet](const QString& text) {
                     std::optional<double> number = ReadNumber(text);
                     if (!number) return;
                     // The slider holds whole numbers: typing 42.5 moves it to 42, and -3.7 to -3.
                     // Without the quiet move its handler would set the value to 42 and rewrite
                     // the text while the user is still typing.
                     QuietSetValue(slider, int(*number), quiet);
                     // The value keeps its fraction and may lie outside the slider's range, where
                     // the slider just stops at its end.
                     value = float(*number);
                   });
}

// The number in `edit`, or none after telling the user which edit holds what.
std::optional<double> NumberOf(QWidget* parent, QLineEdit* edit, const char* name) {
  std::optional<double> number = ReadNumber(edit->text());
  if (!number) {
    QMessageBox::warning(parent, "Zembrel",
                         Ui(std::string(name) + ": \"" + Program(edit->text()) +
                            "\" is not a number. Type it with a point or a comma, as 42.5 or "
                            "42,5."));
    edit->setFocus();
    edit->selectAll();
  }
  return number;
}

}  // namespace

COracleOptionsDlg::COracleOptionsDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Auto Create Encoding List");
  auto* box = new QGroupBox("Encoding Option", this);
  auto* grid = new QGridLayout(box);
  auto* originalLabel = new QLabel("Original File:", box);
  originalEdit_ = new QLineEdit(box);
  originalEdit_->setReadOnly(true);
  auto* browseOriginal = new QPushButton("Brows", box);
  auto* oracleLabel = new QLabel("Oracle File:", box);
  oracleEdit_ = new QLineEdit(box);
  oracleEdit_->setReadOnly(true);
  auto* browseOracle = new QPushButton("Brows", box);
  QWidget* files[6] = {originalLabel, originalEdit_, browseOriginal,
                       oracleLabel,   oracleEdit_,   browseOracle};
  for (int i = 0; i < 6; ++i) {
    fileControls_[i] = files[i];
    // Three controls make a row: label in column 0, edit in column 1 across three columns, button
    // in column 4. For i = 4, the oracle edit, that is row 1, column 1, width 3.
    grid->addWidget(files[i], i / 3, i % 3 == 0 ? 0 : (i % 3 == 1 ? 1 : 4), 1, i % 3 == 1 ? 3 : 1);
  }
  oracleSlider_ = ValueSlider(box, -100, 100);
  oracleValueEdit_ = new QLineEdit(box);
  comparisonSlider_ = ValueSlider(box, 0, 100);
  comparisonEdit_ = new QLineEdit(box);
  grid->addWidget(new QLabel("Oracle Value:", box), 2, 0);
  grid->addWidget(new QLabel("More FAST parts", box), 2, 1);
  grid->addWidget(oracleSlider_, 2, 2);
  grid->addWidget(new QLabel("More LOW parts", box), 2, 3);
  grid->addWidget(oracleValueEdit_, 2, 4);
  grid->addWidget(new QLabel("Comparison:", box), 3, 0);
  grid->addWidget(new QLabel("No Difference allowed", box), 3, 1);
  grid->addWidget(comparisonSlider_, 3, 2);
  grid->addWidget(new QLabel("100 % Difference allowed", box), 3, 3);
  grid->addWidget(comparisonEdit_, 3, 4);
  sizeLimit_ = new QCheckBox("Maximum Limit AVI File Size", box);
  sizeEdit_ = new QLineEdit(box);
  sizeUnit_ = new QLabel("KBytes", box);
  grid->addWidget(sizeLimit_, 4, 0, 1, 2);
  grid->addWidget(sizeEdit_, 4, 2);
  grid->addWidget(sizeUnit_, 4, 3);
  // Names for the tests, which drive the dialog as a user would.
  originalEdit_->setObjectName("originalFile");
  oracleEdit_->setObjectName("oracleFile");
  browseOriginal->setObjectName("browseOriginal");
  browseOracle->setObjectName("browseOracle");
  oracleSlider_->setObjectName("oracleSlider");
  oracleValueEdit_->setObjectName("oracleValue");
  comparisonSlider_->setObjectName("comparisonSlider");
  comparisonEdit_->setObjectName("comparisonValue");
  sizeLimit_->setObjectName("sizeLimit");
  sizeEdit_->setObjectName("maxSize");
  PairSliderAndEdit(oracleSlider_, oracleValueEdit_, oracleValue, quiet_);
  PairSliderAndEdit(comparisonSlider_, comparisonEdit_, comparisonValue, quiet_);
  // The handler unticks target_, which exists only after BuildChoiceControls below, so the box
  // must not be ticked in between.
  connect(sizeLimit_, &QCheckBox::toggled, this, &COracleOptionsDlg::OnSizeLimitToggled);
  connect(browseOriginal, &QPushButton::clicked, this, &COracleOptionsDlg::OnBrowseOriginal);
  connect(browseOracle, &QPushButton::clicked, this, &COracleOptionsDlg::OnBrowseOracle);

  auto* start = new QPushButton("Start", this);
  start->setDefault(true);
  auto* help = new QPushButton("Show Help", this);
  auto* cancel = new QPushButton("Abbrechen", this);
  start->setObjectName("start");
  cancel->setObjectName("cancel");
  connect(start, &QPushButton::clicked, this, &COracleOptionsDlg::OnStart);
  connect(help, &QPushButton::clicked, this, &COracleOptionsDlg::OnHelp);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(start);
  buttons->addWidget(help);
  buttons->addStretch(1);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(box);
  layout->addWidget(BuildChoiceControls());
  layout->addLayout(buttons);
}

QGroupBox* COracleOptionsDlg::BuildChoiceControls() {
  auto* box = new QGroupBox("Quality Metrics", this);
  auto* grid = new QGridLayout(box);
  metricBox_ = new QComboBox(box);
  // An item's index is cast to OracleMetric and back, so the order here has to follow the enum's
  // values; the same goes for fitBox_ and OracleFit.
  metricBox_->addItems({"Sum of absolute differences", "PSNR", "SSIM"});
  metricBox_->setToolTip(
      "What the oracle value and the comparison weigh. With PSNR a comparison step is 0.01 dB, "
      "with SSIM 0.0001.");
  fitBox_ = new QComboBox(box);
  fitBox_->addItems({"Least quality difference first", "Equal slope (best quality for the size)"});
  fitBox_->setToolTip("How the maximum file size is met");
  target_ = new QCheckBox("Target Quality: mean PSNR", box);
  target_->setToolTip(
      "The smallest final AVI whose mean luma PSNR reaches this; it replaces the "
      "maximum file size");
  targetEdit_ = new QLineEdit(box);
  minimum_ = new QCheckBox("No frame below", box);
  minimum_->setToolTip(
      "Where either encoding keeps every frame of an interval at this PSNR, "
      "the final takes such an encoding");
  minimumEdit_ = new QLineEdit(box);
  auto* metricLabel = new QLabel("Metric:", box);
  auto* fitLabel = new QLabel("Size Limit Fit:", box);
  metricLabel->setBuddy(metricBox_);
  fitLabel->setBuddy(fitBox_);
  grid->addWidget(metricLabel, 0, 0);
  grid->addWidget(metricBox_, 0, 1, 1, 3);
  grid->addWidget(fitLabel, 1, 0);
  grid->addWidget(fitBox_, 1, 1, 1, 3);
  grid->addWidget(target_, 2, 0);
  grid->addWidget(targetEdit_, 2, 1);
  grid->addWidget(new QLabel("dB", box), 2, 2);
  grid->addWidget(minimum_, 3, 0);
  grid->addWidget(minimumEdit_, 3, 1);
  grid->addWidget(new QLabel("dB", box), 3, 2);
  metricBox_->setObjectName("metric");
  fitBox_->setObjectName("fit");
  target_->setObjectName("targetQuality");
  targetEdit_->setObjectName("targetPsnr");
  minimum_->setObjectName("minimumQuality");
  minimumEdit_->setObjectName("minimumPsnr");
  // activated comes only from the user's choice and not from setCurrentIndex, so ShowChoices does
  // not set it off.
  connect(metricBox_, &QComboBox::activated, this,
          [this](int index) { choices.metric = OracleMetric(index); });
  connect(fitBox_, &QComboBox::activated, this,
          [this](int index) { choices.fit = OracleFit(index); });
  // A quality target and a size limit exclude each other, as on the command
  // line: ticking one unticks the other, so the one ticked is the one that holds.
  connect(target_, &QCheckBox::toggled, this, [this](bool on) {
    choices.target.on = on;
    // Unticking sizeLimit_ runs OnSizeLimitToggled(false), which leaves target_ alone, so the two
    // handlers do not chase each other.
    if (on) sizeLimit_->setChecked(false);
    EnableTargetControls();
  });
  connect(minimum_, &QCheckBox::toggled, this, [this](bool on) {
    choices.target.minOn = on;
    EnableTargetControls();
  });
  return box;
}

void COracleOptionsDlg::ShowChoices() {
  metricBox_->setCurrentIndex(int(choices.metric));
  fitBox_->setCurrentIndex(int(choices.fit));
  // setChecked emits toggled only when the state changes, so the handlers may not run;
  // EnableTargetControls is therefore called at the end in either case.
  target_->setChecked(choices.target.on);
  minimum_->setChecked(choices.target.minOn);
  targetEdit_->setText(TwoDecimals(choices.target.meanPsnr));
  minimumEdit_->setText(TwoDecimals(choices.target.minPsnr));
  EnableTargetControls();
}

// The minimum depends on the target: its box needs the target on, its edit needs both.
void COracleOptionsDlg::EnableTargetControls() {
  targetEdit_->setEnabled(choices.target.on);
  minimum_->setEnabled(choices.target.on);
  minimumEdit_->setEnabled(choices.target.on && choices.target.minOn);
}

// Changes members only; the controls follow when exec next calls ShowValues.
void COracleOptionsDlg::ResetToDefaults() {
  maxSizeKBytes = 0;
  useMaxSize = false;
  filesLocked = false;
  originalFile.clear();
  oracleFile.clear();
  oracleValue = 5.0f;
  comparisonValue = 1.0f;
  choices = OracleChoices{};
}

// The controls are filled on each run, so members changed since the last one are shown; opening
// the dialog with show() or open() would skip this.
int COracleOptionsDlg::exec() {
  ShowValues();
  return QDialog::exec();
}

// The target wins before either box is set. With both on, ticking sizeLimit_ could untick target_,
// whose handler would clear choices.target.on before ShowChoices reads it.
void COracleOptionsDlg::ShowValues() {
  // A project may hold both; the quality target is what the run would follow.
  if (choices.target.on) useMaxSize = false;
  // The moves are quiet because the position loses the fraction: a value of 5.7 puts the slider at
  // 5 and would itself become 5.
  QuietSetValue(oracleSlider_, int(oracleValue), quiet_);
  QuietSetValue(comparisonSlider_, int(comparisonValue), quiet_);
  oracleValueEdit_->setText(TwoDecimals(oracleValue));
  comparisonEdit_->setText(TwoDecimals(comparisonValue));
  oracleEdit_->setText(PathToQt(oracleFile));
  originalEdit_->setText(PathToQt(originalFile));
  for (QWidget* control : fileControls_) control->setEnabled(!filesLocked);
  sizeLimit_->setChecked(useMaxSize);
  // Called directly because setChecked emits nothing when the box already has that state, and the
  // edit and its unit must still be switched on or off.
  OnSizeLimitToggled(useMaxSize);
  sizeEdit_->setText(QString::number(int(maxSizeKBytes)));
  ShowChoices();
}

void COracleOptionsDlg::OnSizeLimitToggled(bool on) {
  useMaxSize = on;
  if (on) target_->setChecked(false);
  sizeEdit_->setEnabled(on);
  sizeUnit_->setEnabled(on);
}

// Every number in use is read whole, whichever separator it was typed with;
// one that is not a number keeps the dialog open.
void COracleOptionsDlg::OnStart() {
  // The || stops at the first edit that is refused, so the user sees one message at a time. An
  // oracle value already read stays stored even when the comparison is refused.
  if (!ReadValue(oracleValueEdit_, "Oracle Value", oracleValue) ||
      !ReadValue(comparisonEdit_, "Comparison", comparisonValue)) {
    return;
  }
  // An edit in use must hold a number, and NumberOf reports one that does not. An edit out of use
  // is read without a message, and text that is no number leaves its member as it was.
  std::optional<double> size = useMaxSize ? NumberOf(this, sizeEdit_, "Maximum Limit AVI File Size")
                                          : ReadNumber(sizeEdit_->text());
  if (!size && useMaxSize) return;
  std::optional<double> mean = choices.target.on ? NumberOf(this, targetEdit_, "Target Quality")
                                                 : ReadNumber(targetEdit_->text());
  if (!mean && choices.target.on) return;
  bool minimumUsed = choices.target.on && choices.target.minOn;
  std::optional<double> minimum = minimumUsed ? NumberOf(this, minimumEdit_, "No frame below")
                                              : ReadNumber(minimumEdit_->text());
  if (!minimum && minimumUsed) return;
  // Stored only after the three edits have passed, so a refusal above leaves these three members
  // as they were.
  if (size) maxSizeKBytes = *size;
  if (mean) choices.target.meanPsnr = *mean;
  if (minimum) choices.target.minPsnr = *minimum;
  accept();
}

// The edit's text unless it shows the value as it stands (the shown text
// has two decimals; the value may have more).
bool COracleOptionsDlg::ReadValue(QLineEdit* edit, const char* name, float& value) {
  // A value of 5.678 is shown as "5.67"; reading that untouched text back would cut the value to
  // 5.67, so the value is kept.
  if (edit->text() == TwoDecimals(value)) return true;
  std::optional<double> number = NumberOf(this, edit, name);
  if (number) value = float(*number);
  return number.has_value();
}

void COracleOptionsDlg::OnHelp() { QMessageBox::information(this, QString(), Ui(kHelpText)); }

void COracleOptionsDlg::OnBrowseOriginal() {
  QString path = ChooseOpenFile(this, FileKind::kOriginal);
  // An empty path leaves the earlier file and its text in place.
  if (path.isEmpty()) return;
  originalFile = PathFromQt(path);
  originalEdit_->setText(path);
}

void COracleOptionsDlg::OnBrowseOracle() {
  // The oracle file is picked as a file to save, so a name that does not exist yet can be given.
  QString path = ChooseSaveFile(this, FileKind::kOracle);
  if (path.isEmpty()) return;
  oracleFile = PathFromQt(path);
  oracleEdit_->setText(path);
}

}  // namespace zembrel::ui
