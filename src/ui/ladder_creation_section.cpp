/*
 * Builds the ladder's fields as three separate boxes (rungs, goal and files) that the creation
 * dialog places in its own groups, and reads them back as one LadderCreationSettings. The boxes
 * must be built before SetInput, Read or SetVisible is used, since those work on the widgets made
 * there. SetInput fills in names derived from the input; Read checks the fields and returns the
 * first problem as a sentence, or an empty string. LadderCreationOutputs lists the files such a
 * creation writes, so that a caller can check them beforehand.
 */
#include "ui/ladder_creation_section.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>

#include "codec/ladder_codecs.h"
#include "jobs/creation_job.h"
#include "jobs/default_names.h"
#include "jobs/ladder_choosing.h"
#include "ui/file_dialogs.h"
#include "ui/language_targets.h"
#include "ui/ui_text.h"

namespace zembrel::ui {
namespace {

// The codecs whose rungs splice: DIV3 first, the codec of the two-movie flow.
const char* const kLadderCodecs[] = {"msmpeg4:fourcc=DIV3", "libxvid", "libx264"};
constexpr char kDefaultQuantizers[] = "2,3,4,5,6,8,10,12";

// The buddy receives the focus when the user presses the label's & shortcut.
QLabel* BuddyLabel(const QString& text, QWidget* buddy, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setBuddy(buddy);
  return label;
}

// The range and decimals are set before the value, because the box clamps and rounds what it is
// given: under the default maximum of 99.99 a value of 700000 would become 99.99.
QDoubleSpinBox* NumberBox(QWidget* parent, double low, double high, double value, int decimals,
                          const QString& suffix) {
  auto* box = new QDoubleSpinBox(parent);
  box->setRange(low, high);
  box->setDecimals(decimals);
  box->setValue(value);
  box->setSuffix(suffix);
  return box;
}

// "2, 3,4" gives 2, 3, 4; each a quantizer from 1 to 31, as the command line
// takes them.
std::string ReadQuantizers(const QString& text, std::vector<int>& quantizers) {
  quantizers.clear();
  for (const QString& part : text.split(',', Qt::SkipEmptyParts)) {
    bool whole = false;
    int quantizer = part.trimmed().toInt(&whole);
    // `whole` is false for "2.5" and for a blank between commas, so "2, ,3" is refused. "2,,3"
    // passes as 2 and 3, since the split drops parts that are quite empty.
    if (!whole || quantizer < 1 || quantizer > 31)
      return "The quantizer " + Program(part.trimmed()) + " is not a whole number from 1 to 31.";
    quantizers.push_back(quantizer);
  }
  // An empty field arrives here as an empty list; judging the list as a whole is left to this
  // call.
  std::string refusal = QuantizerListRefusal(quantizers);
  if (!refusal.empty()) refusal = "Quantizers: " + refusal + ".";
  return refusal;
}

}  // namespace

std::vector<JobFile> LadderCreationOutputs(const std::string& input,
                                           const LadderCreationSettings& settings) {
  // The rungs are named first because the metrics file's name is derived from them. With one rung
  // for each quantizer, the list "2,3,4" gives three rungs and so six outputs.
  std::vector<std::string> rungs = LadderRungNames(input, settings.quantizers);
  std::vector<JobFile> outputs = {{kRoleLadderMetrics, LadderMetricsFileOf("", rungs)},
                                  {kRoleProject, settings.projectName},
                                  {kRoleFinal, settings.finalName}};
  for (const std::string& rung : rungs) outputs.push_back({kRoleRung, rung});
  return outputs;
}

// A codec text that does not parse, such as one still being typed, gets the default for empty
// options.
double LadderCreationSection::KeySecondsDefault() const {
  Result<CompressionOptions> codec = ParseCompressionOptions(Program(codec_->currentText()));
  return DefaultLadderKeySeconds(codec ? *codec : CompressionOptions{});
}

// The boxes sit in different groups of the dialog; parts_ lets them be shown and hidden together.
// Their Qt parents own them.
void LadderCreationSection::SetVisible(bool shown) {
  for (QWidget* part : parts_) part->setVisible(shown);
}

QWidget* LadderCreationSection::BuildRungs(QWidget* parent) {
  auto* box = new QWidget(parent);
  box->setObjectName("ladderRungs");
  parts_.push_back(box);
  auto* grid = new QGridLayout(box);
  grid->setContentsMargins(0, 0, 0, 0);
  codec_ = new QComboBox(box);
  codec_->setObjectName("ladderCodec");
  codec_->setEditable(true);
  codec_->setMinimumContentsLength(20);
  codec_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  // Filled before keySeconds_ is made: the first item added becomes the current one, and
  // KeySecondsDefault reads that text.
  for (const char* codec : kLadderCodecs) codec_->addItem(codec);
  codec_->setToolTip("The codec of every rung: encoder[:key=value]..., without a quality");
  quantizers_ = new QLineEdit(kDefaultQuantizers, box);
  quantizers_->setObjectName("ladderQuantizers");
  quantizers_->setToolTip("One rung for each quantizer (libx264: its rate factor)");
  keySeconds_ = NumberBox(box, 0.1, 3600, KeySecondsDefault(), 1, " s");
  keySeconds_->setObjectName("ladderKeySeconds");
  keySeconds_->setToolTip(
      "Key frames at the scene cuts, and otherwise at most this far apart; shorter gives a "
      "finer choice and costs bytes");
  auto* codecLabel = BuddyLabel("Ladder &codec:", codec_, box);
  auto* quantizersLabel = BuddyLabel("&Quantizers:", quantizers_, box);
  auto* keyLabel = BuddyLabel("&Key frames at most every:", keySeconds_, box);
  grid->addWidget(codecLabel, 0, 0);
  grid->addWidget(codec_, 0, 1);
  grid->addWidget(quantizersLabel, 0, 2);
  grid->addWidget(quantizers_, 0, 3);
  grid->addWidget(keyLabel, 0, 4);
  grid->addWidget(keySeconds_, 0, 5);
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(3, 1);
  rungNames_ = new QLabel(box);
  rungNames_->setObjectName("ladderRungNames");
  grid->addWidget(rungNames_, 1, 0, 1, 6);
  // The distance follows the codec's default until the user sets one.
  keyDefault_ = keySeconds_->value();
  // Comes for each typed character as well as for a selection. Say the default goes from 10 to 5:
  // a box still at 10 moves to 5, while one the user set to 3 stays. keyDefault_ moves on in both
  // cases, so the next comparison is with the latest codec's default.
  QObject::connect(codec_, &QComboBox::currentTextChanged, box, [this] {
    double fresh = KeySecondsDefault();
    if (keySeconds_->value() == keyDefault_) keySeconds_->setValue(fresh);
    keyDefault_ = fresh;
  });
  texts_["LadderCodec"] = TextOf(codecLabel);
  texts_["Quantizers"] = TextOf(quantizersLabel);
  texts_["KeyFrames"] = TextOf(keyLabel);
  return box;
}

QWidget* LadderCreationSection::BuildGoal(QWidget* parent) {
  auto* box = new QWidget(parent);
  box->setObjectName("ladderGoal");
  parts_.push_back(box);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  // Made in the order they show, which is the tab order.
  psnrGoal_ = new QRadioButton("Reach a &target PSNR:", box);
  targetPsnr_ = NumberBox(box, 10, 99, 40, 2, " dB");
  sizeGoal_ = new QRadioButton("Fit in a &size limit:", box);
  // The default of 700000 KBytes, at 1000 bytes each, is 700 million bytes.
  maxSize_ = NumberBox(box, 1, 1e9, 700000, 0, " KBytes");
  sizeGoal_->setObjectName("ladderSizeGoal");
  psnrGoal_->setObjectName("ladderPsnrGoal");
  auto* goals = new QButtonGroup(box);
  goals->addButton(psnrGoal_);
  goals->addButton(sizeGoal_);
  maxSize_->setObjectName("ladderMaxSize");
  maxSize_->setToolTip("The final AVI's video and audio, in KBytes of 1000 bytes");
  targetPsnr_->setObjectName("ladderTargetPsnr");
  targetPsnr_->setToolTip("The PSNR of the luma over the whole movie");
  psnrGoal_->setChecked(true);
  // Checking psnrGoal_ does not toggle sizeGoal_, and the handler is not connected yet, so the
  // starting state is set by hand.
  maxSize_->setEnabled(false);
  // The button group lets only one goal be checked, so this signal alone, with `on` true or false,
  // tells which number box applies.
  connect(sizeGoal_, &QRadioButton::toggled, box, [this](bool on) {
    maxSize_->setEnabled(on);
    targetPsnr_->setEnabled(!on);
  });
  row->addWidget(psnrGoal_);
  row->addWidget(targetPsnr_);
  row->addSpacing(12);
  row->addWidget(sizeGoal_);
  row->addWidget(maxSize_);
  row->addStretch(1);
  texts_["TargetPsnr"] = TextOf(psnrGoal_);
  texts_["SizeLimit"] = TextOf(sizeGoal_);
  return box;
}

QWidget* LadderCreationSection::BuildFiles(QWidget* parent) {
  auto* box = new QWidget(parent);
  box->setObjectName("ladderFiles");
  parts_.push_back(box);
  auto* grid = new QGridLayout(box);
  grid->setContentsMargins(0, 0, 0, 0);
  final_ = new QLineEdit(box);
  project_ = new QLineEdit(box);
  final_->setObjectName("ladderFinal");
  project_->setObjectName("ladderProject");
  auto* chooseFinal = new QPushButton("Choose &Final AVI File", box);
  auto* chooseProject = new QPushButton("Choose &Project File", box);
  chooseFinal->setObjectName("chooseLadderFinal");
  chooseProject->setObjectName("chooseLadderProject");
  grid->addWidget(chooseFinal, 0, 0);
  grid->addWidget(final_, 0, 1);
  grid->addWidget(chooseProject, 1, 0);
  grid->addWidget(project_, 1, 1);
  connect(chooseFinal, &QPushButton::clicked, box, [this] { ChooseFile(final_, false); });
  connect(chooseProject, &QPushButton::clicked, box, [this] { ChooseFile(project_, true); });
  texts_["ChooseFinal"] = TextOf(chooseFinal);
  texts_["ChooseProject"] = TextOf(chooseProject);
  return box;
}

void LadderCreationSection::ChooseFile(QLineEdit* edit, bool project) {
  // The field's window is the parent, so the file dialog opens over the dialog that holds the
  // field.
  QString path = ChooseSaveFile(edit->window(), project ? FileKind::kProject : FileKind::kMovie);
  if (!path.isEmpty()) edit->setText(path);
}

// Replaces the final and project names, including ones the user typed. The project takes the
// final's path with .ini as its extension.
void LadderCreationSection::SetInput(const std::string& input) {
  std::string final = DefaultFinalName(input);
  final_->setText(PathToQt(final));
  project_->setText(PathToQt(PathWithoutExtension(final) + ".ini"));
  // <Q> stands for the quantizer in the pattern shown to the user; the real names come from
  // LadderRungNames. For "/films/a.avi" the label ends in "a_q<Q>.avi". Without a slash,
  // find_last_of gives npos, and adding 1 wraps to 0, which keeps the whole name.
  std::string rungs = PathWithoutExtension(input) + "_q<Q>.avi";
  rungNames_->setText("The rungs are written beside the input: " +
                      PathToQt(rungs.substr(rungs.find_last_of('/') + 1)));
}

// Fills `settings` field by field and stops at the first problem, so after a refusal they may be
// partly new. They are complete only when the returned text is empty.
std::string LadderCreationSection::Read(LadderCreationSettings& settings) const {
  Result<CompressionOptions> codec = ParseCompressionOptions(Program(codec_->currentText()));
  if (!codec) return codec.message();
  settings.codec = *codec;
  if (std::string refusal = ReadQuantizers(quantizers_->text(), settings.quantizers);
      !refusal.empty())
    return refusal;
  settings.keySeconds = keySeconds_->value();
  // Both goals are cleared first because the caller passes the same settings again on a later
  // start; exactly one is then set.
  settings.maxSizeKBytes.reset();
  settings.targetPsnr.reset();
  if (sizeGoal_->isChecked()) {
    settings.maxSizeKBytes = maxSize_->value();
  } else {
    settings.targetPsnr = targetPsnr_->value();
  }
  // Trimmed, so that a field holding only spaces counts as empty below.
  settings.finalName = PathFromQt(final_->text().trimmed());
  settings.projectName = PathFromQt(project_->text().trimmed());
  if (settings.finalName.empty()) return "The ladder needs a final AVI file to write.";
  if (settings.projectName.empty()) return "The ladder needs a project file to write.";
  return "";
}

std::map<std::string, TextTarget*> LadderCreationSection::TextTargets() {
  std::map<std::string, TextTarget*> targets;
  // texts_ keeps the ownership; the pointers are good only while this section exists.
  for (auto& [key, target] : texts_) targets[key] = target.get();
  return targets;
}

}  // namespace zembrel::ui
