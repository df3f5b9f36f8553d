#pragma once

// "Auto Create Encoding List": the oracle's files and parameters. Its values
// live as long as the main window; every change takes effect at once, also
// when the dialog is then cancelled (except the size limit's text, read by
// "Start").

#include <QDialog>
#include <string>

class QCheckBox;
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

 private:
  void ShowValues();
  void OnStart();
  void OnHelp();
  void OnBrowseOriginal();
  void OnBrowseOracle();
  void OnSizeLimitToggled(bool on);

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
  // Set while the program moves the sliders itself.
  bool quiet_ = false;
};

// "%f" cut after the second digit behind the point: 5.0 gives "5.00".
QString TwoDecimals(double value);

}  // namespace zembrel::ui
