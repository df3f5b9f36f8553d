#pragma once

// The ladder of Full Creation, in place of the two codecs, in the dialog's
// steps: the final AVI and project file to write (step 2), the codec of the
// rungs, their quantizers and the longest distance between key frames (step
// 3), and the size limit or quality target the final is chosen for (step 4).
// The rungs go beside the input, named as the command line names them.

#include <QObject>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "codec/options.h"
#include "jobs/output_checks.h"
#include "settings/language_texts.h"

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace zembrel::ui {

// The settings the section holds once read.
struct LadderCreationSettings {
  CompressionOptions codec;
  std::vector<int> quantizers;
  double keySeconds = 10;
  std::optional<double> maxSizeKBytes;
  std::optional<double> targetPsnr;
  std::string finalName;
  std::string projectName;
};

// The files the ladder of `input` writes, in the order `full --ladder` checks
// them against the original.
std::vector<JobFile> LadderCreationOutputs(const std::string& input,
                                           const LadderCreationSettings& settings);

class LadderCreationSection : public QObject {
  Q_OBJECT

 public:
  explicit LadderCreationSection(QObject* parent) : QObject(parent) {}

  // The fields of each step, made in the group box of their step.
  QWidget* BuildFiles(QWidget* parent);
  QWidget* BuildRungs(QWidget* parent);
  QWidget* BuildGoal(QWidget* parent);
  void SetVisible(bool shown);

  // The names made from the input: the final AVI and the project beside it.
  void SetInput(const std::string& input);
  // The fields as settings; the empty text, or why a field does not read.
  std::string Read(LadderCreationSettings& settings) const;

  // The section's texts for the language file, by key in its section.
  std::map<std::string, TextTarget*> TextTargets();

 private:
  void ChooseFile(QLineEdit* edit, bool project);
  double KeySecondsDefault() const;

  std::vector<QWidget*> parts_;
  QComboBox* codec_ = nullptr;
  QLineEdit* quantizers_ = nullptr;
  QDoubleSpinBox* keySeconds_ = nullptr;
  double keyDefault_ = 0;  // the codec's distance the box was last set to
  QRadioButton* sizeGoal_ = nullptr;
  QRadioButton* psnrGoal_ = nullptr;
  QDoubleSpinBox* maxSize_ = nullptr;
  QDoubleSpinBox* targetPsnr_ = nullptr;
  QLineEdit* final_ = nullptr;
  QLineEdit* project_ = nullptr;
  QLabel* rungNames_ = nullptr;
  std::map<std::string, std::unique_ptr<TextTarget>> texts_;
};

}  // namespace zembrel::ui
