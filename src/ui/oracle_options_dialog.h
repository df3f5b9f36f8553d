#pragma once

// "Auto Create Encoding List": the oracle's files and parameters. Its values
// live as long as the main window; every change takes effect at once, also
// when the dialog is then cancelled (except the size limit's text, read by
// "Start").

#include <QDialog>
#include <string>

#include "oracle/oracle_options.h"
#include "ui/number_text.h"  // TwoDecimals, as the dialog shows its values

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

namespace zembrel::ui {

class COracleOptionsDlg : public QDialog {
  Q_OBJECT

 public:
  explicit COracleOptionsDlg(QWidget* parent = nullptr);

  // Fills the controls from the values, then runs the dialog.
  int exec() override;
  void ResetToDefaults();

  double maxSizeKBytes = 0;
  bool useMaxSize = false;
  bool filesLocked = false;
  std::string originalFile;
  std::string oracleFile;
  float oracleValue = 5.0f;
  float comparisonValue = 1.0f;
  // The metric of the decision, the fit and the quality target: below the
  // oracle's own controls, the oracle's rules by default. The two numbers are
  // read by "Start", like the size limit.
  OracleChoices choices;

 private:
  QGroupBox* BuildChoiceControls();
  void ShowChoices();
  void EnableTargetControls();
  void ShowValues();
  void OnStart();
  void OnHelp();
  void OnBrowseOriginal();
  void OnBrowseOracle();
  void OnSizeLimitToggled(bool on);
  bool ReadValue(QLineEdit* edit, const char* name, float& value);

  QLineEdit* originalEdit_ = nullptr;
  QLineEdit* oracleEdit_ = nullptr;
  QSlider* oracleSlider_ = nullptr;
  QLineEdit* oracleValueEdit_ = nullptr;
  QSlider* comparisonSlider_ = nullptr;
  QLineEdit* comparisonEdit_ = nullptr;
  QCheckBox* sizeLimit_ = nullptr;
  QLineEdit* sizeEdit_ = nullptr;
  QLabel* sizeUnit_ = nullptr;
  QWidget* fileControls_[6] = {};
  QComboBox* metricBox_ = nullptr;
  QComboBox* fitBox_ = nullptr;
  QCheckBox* target_ = nullptr;
  QLineEdit* targetEdit_ = nullptr;
  QCheckBox* minimum_ = nullptr;
  QLineEdit* minimumEdit_ = nullptr;
  // Set while the program moves the sliders itself.
  bool quiet_ = false;
};

}  // namespace zembrel::ui
