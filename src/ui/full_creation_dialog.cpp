/*
 * Collects the settings of a full creation in five numbered steps and keeps later steps closed
 * until the earlier ones allow them. A change of the input path tries to open the file: success
 * fills in default output names and opens the output and codec steps, failure blanks and closes
 * them. The oracle and start steps open once both codecs have parsed, or at once for a ladder,
 * whose fields a LadderCreationSection places in the same groups. The results stay in the dialog's
 * public members, which OnStartCreation brings up to date before accepting.
 */
#include "ui/full_creation_dialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>

#include "codec/catalogue.h"
#include "jobs/default_names.h"
#include "ui/file_dialogs.h"
#include "ui/file_filters.h"
#include "ui/language_targets.h"
#include "ui/main_window.h"
#include "ui/oracle_options_dialog.h"
#include "ui/ui_text.h"

namespace zembrel::ui {
namespace {

// Selects `preferred` after filling the list. The box is not editable, so a name that matches no
// item leaves the first one selected.
QComboBox* PresetBox(QWidget* parent, const std::string& preferred) {
  auto* box = new QComboBox(parent);
  for (const CodecPreset& preset : CodecPresets()) {
    box->addItem(Ui(preset.name));
    box->setItemData(box->count() - 1, Ui(preset.description), Qt::ToolTipRole);
  }
  box->setCurrentText(Ui(preferred));
  return box;
}

QLineEdit* PathEdit(QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setMinimumWidth(320);
  return edit;
}

}  // namespace

CFullCreationDlg::CFullCreationDlg(CMainDlg& mainWindow) : QDialog(&mainWindow), main_(mainWindow) {
  setWindowTitle("Full Automatic DivX :-) Creation with Low- and Fast-Motion");
  // Made before the groups, since the output, codec and oracle groups each ask it for a widget.
  ladder_ = new LadderCreationSection(this);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(BuildInputGroup());
  layout->addWidget(outputGroup_ = BuildOutputGroup());
  layout->addWidget(codecGroup_ = BuildCodecGroup());
  layout->addWidget(oracleGroup_ = BuildOracleGroup());
  layout->addWidget(startGroup_ = BuildStartGroup());
  // Comes last because it reads or changes widgets of the output, codec, oracle and start groups,
  // which must exist by then.
  ShowChoice();
}

QWidget* CFullCreationDlg::BuildInputGroup() {
  auto* box = new QGroupBox("1. Select your Input File", this);
  auto* column = new QVBoxLayout(box);
  auto* row = new QHBoxLayout();
  column->addLayout(row);
  inputProblem_ = new QLabel(box);
  inputProblem_->setObjectName("inputProblem");
  inputProblem_->setWordWrap(true);
  inputProblem_->setVisible(false);
  column->addWidget(inputProblem_);
  auto* choose = new QPushButton("Choose Input AVI File", box);
  inputEdit_ = PathEdit(box);
  row->addWidget(choose);
  row->addWidget(inputEdit_, 1);
  // textChanged comes for typed text and for setText alike, so the file is tried again after each
  // edit of the path.
  connect(inputEdit_, &QLineEdit::textChanged, this, [this] { OnInputChanged(); });
  connect(choose, &QPushButton::clicked, this, [this] {
    QString path = ChooseOpenFile(this, FileKind::kOriginal);
    if (!path.isEmpty()) SetInput(PathFromQt(path));
  });
  return box;
}

QWidget* CFullCreationDlg::BuildOutputGroup() {
  auto* box = new QGroupBox("2. Select your Output Files", this);
  auto* column = new QVBoxLayout(box);
  // A wrapper of its own lets ShowChoice hide the two-movie rows together, with the ladder's files
  // below them taking their place.
  lowFastFiles_ = new QWidget(box);
  auto* grid = new QGridLayout(lowFastFiles_);
  grid->setContentsMargins(0, 0, 0, 0);
  column->addWidget(lowFastFiles_);
  auto* chooseLow = new QPushButton("Choose Low-Motion File", box);
  auto* chooseFast = new QPushButton("Choose Fast-Motion File", box);
  lowEdit_ = PathEdit(box);
  fastEdit_ = PathEdit(box);
  grid->addWidget(chooseLow, 0, 0);
  grid->addWidget(lowEdit_, 0, 1);
  grid->addWidget(chooseFast, 1, 0);
  grid->addWidget(fastEdit_, 1, 1);
  connect(chooseLow, &QPushButton::clicked, this,
          [this] { ChooseOutput(lowEdit_, lowName, FileKind::kMovie); });
  connect(chooseFast, &QPushButton::clicked, this,
          [this] { ChooseOutput(fastEdit_, fastName, FileKind::kMovie); });
  column->addWidget(ladder_->BuildFiles(box));
  return box;
}

QWidget* CFullCreationDlg::BuildCodecGroup() {
  auto* box =
      new QGroupBox("3. Choose your DivX Low- and Fast-Motion Codec and configure them", this);
  auto* column = new QVBoxLayout(box);
  auto* choice = new QHBoxLayout();
  twoCodecChoice_ = new QRadioButton("&Two codecs: Low- and Fast-Motion", box);
  ladderChoice_ = new QRadioButton("A &ladder of one codec", box);
  twoCodecChoice_->setObjectName("twoCodecChoice");
  ladderChoice_->setObjectName("ladderChoice");
  ladderChoice_->setToolTip(
      "Encodings of one codec that differ in quantizer; the final takes each interval from the "
      "one that serves the size limit or the quality target best");
  twoCodecChoice_->setChecked(true);
  texts_["TwoCodecs"] = TextOf(twoCodecChoice_);
  texts_["Ladder"] = TextOf(ladderChoice_);
  choice->addWidget(twoCodecChoice_);
  choice->addWidget(ladderChoice_);
  choice->addStretch(1);
  column->addLayout(choice);
  column->addWidget(twoCodecs_ = BuildTwoCodecs(box));
  column->addWidget(ladder_->BuildRungs(box));
  // The two radio buttons share a parent and so exclude each other. This one toggles on either
  // choice, which makes one connection enough.
  connect(ladderChoice_, &QRadioButton::toggled, this, [this] { ShowChoice(); });
  return box;
}

QWidget* CFullCreationDlg::BuildTwoCodecs(QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* grid = new QGridLayout(box);
  grid->setContentsMargins(0, 0, 0, 0);
  const std::vector<CodecPreset>& presets = CodecPresets();
  // The first preset is the default for low motion, the second for fast motion. If the list holds
  // only one, the fast box gets an empty preference and stays on that one.
  lowPreset_ = PresetBox(box, presets.empty() ? "" : presets.front().name);
  fastPreset_ = PresetBox(box, presets.size() < 2 ? "" : presets[1].name);
  lowCodecText_ = new QLineEdit(box);
  fastCodecText_ = new QLineEdit(box);
  lowCodecText_->setObjectName("lowCodecText");
  fastCodecText_->setObjectName("fastCodecText");
  for (QLineEdit* text : {lowCodecText_, fastCodecText_}) {
    text->setPlaceholderText("or a codec text: encoder[:key=value]...");
  }
  auto* chooseLow = new QPushButton("Choose DivX :-) Low-Motion Codec", box);
  auto* chooseFast = new QPushButton("Choose DivX :-) Fast-Motion Codec", box);
  grid->addWidget(lowPreset_, 0, 0);
  grid->addWidget(lowCodecText_, 0, 1);
  grid->addWidget(chooseLow, 0, 2);
  grid->addWidget(fastPreset_, 1, 0);
  grid->addWidget(fastCodecText_, 1, 1);
  grid->addWidget(chooseFast, 1, 2);
  lowChoice_ = new QLabel(box);
  fastChoice_ = new QLabel(box);
  lowChoice_->setObjectName("lowCodecChoice");
  fastChoice_->setObjectName("fastCodecChoice");
  grid->addWidget(lowChoice_, 0, 3);
  grid->addWidget(fastChoice_, 1, 3);
  grid->setColumnStretch(3, 1);
  // Editing a list or a codec text stores nothing by itself; ChooseCodec reads both when its
  // button is pressed.
  connect(chooseLow, &QPushButton::clicked, this, [this] { ChooseCodec(false); });
  connect(chooseFast, &QPushButton::clicked, this, [this] { ChooseCodec(true); });
  return box;
}

QWidget* CFullCreationDlg::BuildOracleGroup() {
  auto* box = new QGroupBox("4. Configure the Oracle", this);
  auto* column = new QVBoxLayout(box);
  oracleFields_ = new QWidget(box);
  auto* grid = new QGridLayout(oracleFields_);
  grid->setContentsMargins(0, 0, 0, 0);
  column->addWidget(oracleFields_);
  auto* change = new QPushButton("Change Oracle Value", box);
  auto* choose = new QPushButton("Choose Oracle File", box);
  oracleEdit_ = PathEdit(box);
  grid->addWidget(change, 0, 0);
  grid->addWidget(choose, 1, 0);
  grid->addWidget(oracleEdit_, 1, 1);
  // Runs on setText too, so oracleName and the oracle dialog's file follow the field even when
  // EnableOutputSection fills or blanks it.
  connect(oracleEdit_, &QLineEdit::textChanged, this, [this](const QString& text) {
    oracleName = PathFromQt(text);
    main_.OracleOptions().oracleFile = oracleName;
  });
  connect(change, &QPushButton::clicked, this, &CFullCreationDlg::OnChangeOracleValue);
  connect(choose, &QPushButton::clicked, this,
          [this] { ChooseOutput(oracleEdit_, oracleName, FileKind::kOracle); });
  column->addWidget(ladder_->BuildGoal(box));
  return box;
}

QWidget* CFullCreationDlg::BuildStartGroup() {
  auto* box = new QGroupBox("5. Start Full Creation Process", this);
  auto* column = new QVBoxLayout(box);
  auto* start = new QPushButton("Start Creation", box);
  start->setObjectName("startCreation");
  column->addWidget(start);
  column->addWidget(new QLabel(
      "Remember: At this time, the Audio-Stream is NOT recompressed and is taken directly from "
      "the original AVI file.",
      box));
  connect(start, &QPushButton::clicked, this, &CFullCreationDlg::OnStartCreation);
  return box;
}

int CFullCreationDlg::exec() {
  lowOptions = CompressionOptions{};
  fastOptions = CompressionOptions{};
  lowChoice_->setText("Not chosen yet");
  fastChoice_->setText("Not chosen yet");
  std::string original;
  // Without a stored path the field keeps the text it already had.
  if (main_.LiveSettings().GetString(kMovieSection, kOriginalFileKey, original)) {
    inputName = original;
    inputEdit_->setText(PathToQt(original));
  }
  BuildOutputNames();
  // The steps are closed first, and OnInputChanged opens them again if the input opens. It is
  // called directly because setText sends no signal when the text stays the same.
  EnableOutputSection(false);
  EnableOracleSection(false);
  OnInputChanged();
  return QDialog::exec();
}

// The direct call to OnInputChanged covers a path equal to the one already shown, for which
// setText sends no signal.
void CFullCreationDlg::SetInput(const std::string& path) {
  inputName = path;
  inputEdit_->setText(PathToQt(path));
  OnInputChanged();
}

// The command line's defaults: beside the input, whatever its name.
void CFullCreationDlg::BuildOutputNames() {
  lowName = DefaultLowName(inputName);
  fastName = DefaultFastName(inputName);
  oracleName = DefaultCreationOracleName(inputName);
}

// Opens or closes steps 2 and 3 and writes the stored names into the fields, or blanks them.
// lowName and fastName survive the blanking, but oracleName follows its field and becomes empty,
// so BuildOutputNames has to run before the next call with true.
void CFullCreationDlg::EnableOutputSection(bool on) {
  outputGroup_->setEnabled(on);
  codecGroup_->setEnabled(on);
  lowEdit_->setText(on ? PathToQt(lowName) : QString());
  fastEdit_->setText(on ? PathToQt(fastName) : QString());
  oracleEdit_->setText(on ? PathToQt(oracleName) : QString());
}

bool CFullCreationDlg::LadderChosen() const { return ladderChoice_->isChecked(); }

std::map<std::string, TextTarget*> CFullCreationDlg::TextTargets() {
  std::map<std::string, TextTarget*> targets = ladder_->TextTargets();
  // These are plain pointers into texts_, which keeps the ownership, so they must not be deleted
  // or used after the dialog is gone.
  for (auto& [key, target] : texts_) targets[key] = target.get();
  return targets;
}

// The two codecs' fields, or the ladder's in their place in each step; the
// ladder needs no codec to be chosen first.
void CFullCreationDlg::ShowChoice() {
  bool ladder = LadderChosen();
  twoCodecs_->setVisible(!ladder);
  lowFastFiles_->setVisible(!ladder);
  oracleFields_->setVisible(!ladder);
  ladder_->SetVisible(ladder);
  // EnableOutputSection enables the codec group for an input that opens, so its state answers that
  // question here. Switching to the ladder can open the last steps; switching back closes them if
  // a codec is still to be chosen.
  EnableOracleSection(codecGroup_->isEnabled());
  // The layout is brought up to date first, so that adjustSize measures the fields now shown.
  layout()->activate();
  adjustSize();
}

void CFullCreationDlg::EnableOracleSection(bool on) {
  // With only the low codec chosen, the last steps stay closed; with a ladder they open as soon as
  // the input does.
  bool enabled = on && (LadderChosen() || (lowCodecChosen && fastCodecChosen));
  oracleGroup_->setEnabled(enabled);
  startGroup_->setEnabled(enabled);
}

// Why the input does not open, in the open's own words, under the input.
void CFullCreationDlg::ShowInputProblem(const std::string& problem) {
  // The message box's paragraph breaks become line breaks.
  std::string text;
  for (char c : problem) {
    if (c == '\r') continue;
    // Drops a line feed that follows another: "A\r\n\r\nB" loses both returns and the second feed,
    // and becomes "A\nB".
    if (c == '\n' && !text.empty() && text.back() == '\n') continue;
    text += c;
  }
  inputProblem_->setText(UiMessage(text));
  inputProblem_->setVisible(!text.empty());
  // Room for the lines, without shrinking a dialog the user made larger.
  layout()->activate();
  if (height() < sizeHint().height()) resize(width(), sizeHint().height());
}

void CFullCreationDlg::OnInputChanged() {
  inputName = PathFromQt(inputEdit_->text());
  CAVIFile input;
  bool opens = input.OpenOriginal(inputName);
  // An empty path closes the later steps without a message.
  ShowInputProblem(opens || inputName.empty() ? std::string() : input.GetOpenError());
  // Names come before fields, since EnableOutputSection copies the names into them. Output names
  // the user typed are therefore replaced whenever the path changes to one that opens.
  if (opens) BuildOutputNames();
  if (opens) ladder_->SetInput(inputName);
  EnableOutputSection(opens);
  EnableOracleSection(opens);
}

// The input must have a video stream for the codec to compress.
bool CFullCreationDlg::ChooseCodec(bool fast) {
  inputName = PathFromQt(inputEdit_->text());
  CAVIFile input;
  if (!ShowOpenMessages(main_.Messages(), input, input.OpenOriginal(inputName))) return false;
  if (!input.GetStream(input.GetFirstVideo())) {
    QMessageBox::warning(this, "Error", UiMessage(inputName + " has no video stream."));
    return false;
  }
  QLineEdit* text = fast ? fastCodecText_ : lowCodecText_;
  QComboBox* preset = fast ? fastPreset_ : lowPreset_;
  // A codec text that is not blank wins over the list; one of spaces alone counts as blank, and
  // the preset's name is parsed instead. If parsing fails, the return below comes before anything
  // is stored, so an earlier choice stays in force.
  QString chosen = text->text().trimmed().isEmpty() ? preset->currentText() : text->text();
  Result<CompressionOptions> options = ParseCompressionOptions(Program(chosen.trimmed()));
  if (!options) {
    QMessageBox::warning(this, "Error", UiMessage(options.message()));
    return false;
  }
  (fast ? fastOptions : lowOptions) = *options;
  (fast ? fastCodecChosen : lowCodecChosen) = true;
  // Which setting is in force: the preset, or the codec text that overrides it.
  bool overrides = !text->text().trimmed().isEmpty();
  QLabel* choice = fast ? fastChoice_ : lowChoice_;
  choice->setText(overrides ? "Chosen: the codec text (overrides the preset list)"
                            : "Chosen: " + preset->currentText());
  // The label does not show a codec text itself, so the tool tip holds the text that was parsed.
  choice->setToolTip(chosen.trimmed());
  // The input has just opened, hence true; EnableOracleSection still checks that the other codec
  // is chosen.
  EnableOracleSection(true);
  return true;
}

// `name` is the member behind the field. It takes the typed text even when no path comes back from
// the file dialog, and the new path otherwise.
void CFullCreationDlg::ChooseOutput(QLineEdit* edit, std::string& name, FileKind kind) {
  name = PathFromQt(edit->text());
  QString path = ChooseSaveFile(this, kind);
  if (path.isEmpty()) return;
  name = PathFromQt(path);
  edit->setText(path);
}

void CFullCreationDlg::OnChangeOracleValue() {
  COracleOptionsDlg& options = main_.OracleOptions();
  CIniFile& live = main_.LiveSettings();
  // The options dialog comes from the main window and outlives this call, so the lock has to be
  // lifted again below, whether the user accepts or cancels.
  options.filesLocked = true;
  inputName = PathFromQt(inputEdit_->text());
  options.oracleFile = oracleName;
  int32_t whole = 0;
  if (live.GetInt(kMovieSection, kOracleValueKey, whole)) options.oracleValue = float(whole);
  float comparison = 0;
  if (live.GetFloat(kMovieSection, kComparisonValueKey, comparison)) {
    options.comparisonValue = comparison;
  }
  options.originalFile = inputName;
  // The live settings change only when the dialog is accepted.
  if (options.exec() == QDialog::Accepted) {
    live.SetString(kMovieSection, kOriginalFileKey, options.originalFile);
    live.SetFloat(kMovieSection, kOracleValueKey, options.oracleValue);
    live.SetFloat(kMovieSection, kComparisonValueKey, options.comparisonValue);
  }
  options.filesLocked = false;
}

// The ladder's fields, whether its codec can give rungs of this input and
// whether its outputs may be written: told here, with the command line's
// words, so that the user can mend them.
bool CFullCreationDlg::ReadLadder() {
  // The checks run in turn while `problem` is empty, so the user is told of the first refusal
  // alone. Read fills ladderSettings as it goes, so after a refusal they may be partly new; rely
  // on them only when this returns true.
  std::string problem = ladder_->Read(ladderSettings);
  if (problem.empty()) {
    CAVIFile input;
    // Returns without the warning at the end, because this failure goes through ShowOpenMessages.
    if (!ShowOpenMessages(main_.Messages(), input, input.OpenOriginal(inputName))) return false;
    CAVIStream* video = input.GetStream(input.GetFirstVideo());
    if (!video) {
      problem = inputName + " has no video stream.";
    } else {
      LadderRequest request;
      request.codec = ladderSettings.codec;
      request.quantizers = ladderSettings.quantizers;
      // Named from the input and the quantizers just as in LadderCreationOutputs, so that both
      // checks speak of the same rung files.
      request.rungNames = LadderRungNames(inputName, request.quantizers);
      request.keySeconds = ladderSettings.keySeconds;
      problem = LadderRequestRefusal(request, video->NearestWholeRate());
    }
  }
  if (problem.empty())
    problem = OutputRefusal({{kRoleOriginal, inputName}},
                            LadderCreationOutputs(inputName, ladderSettings));
  if (problem.empty()) return true;
  QMessageBox::warning(this, "Error", UiMessage(problem));
  return false;
}

void CFullCreationDlg::OnStartCreation() {
  // Must come before ReadLadder, which opens inputName and derives the rung names from it. A
  // refusal there returns with the dialog still open and the original's path not yet stored.
  inputName = PathFromQt(inputEdit_->text());
  if (LadderChosen() && !ReadLadder()) return;
  main_.LiveSettings().SetString(kMovieSection, kOriginalFileKey, inputName);
  // The low and fast fields have no handler that follows their text, so names typed by hand reach
  // the members here.
  lowName = PathFromQt(lowEdit_->text());
  fastName = PathFromQt(fastEdit_->text());
  oracleName = PathFromQt(oracleEdit_->text());
  accept();
}

}  // namespace zembrel::ui
