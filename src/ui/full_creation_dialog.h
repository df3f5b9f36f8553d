#pragma once

// "Full Automatic DivX :-) Creation with Low- and Fast-Motion": the input
// movie, the LOW and FAST movies to write, their codecs and the oracle file.
// A codec is a preset or a codec text ("encoder[:key=value]..."); the job
// reads the chosen options from here. In place of the two codecs the user may
// choose a ladder: rungs of one codec that differ in quantizer, chosen per
// interval for a size limit or a quality target, the final AVI written from
// them (ladder_creation_section.h).

#include <QDialog>
#include <map>
#include <memory>
#include <string>

#include "jobs/creation_job.h"
#include "ui/desktop_settings.h"
#include "ui/ladder_creation_section.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace zembrel::ui {

class CMainDlg;

class CFullCreationDlg : public QDialog, public CompressionOptionsSource {
  Q_OBJECT

 public:
  explicit CFullCreationDlg(CMainDlg& mainWindow);

  int exec() override;
  CompressionOptions GetLowOptions() override { return lowOptions; }
  CompressionOptions GetFastOptions() override { return fastOptions; }

  void BuildOutputNames();
  void EnableOutputSection(bool on);
  void EnableOracleSection(bool on);
  void OnInputChanged();
  void ShowInputProblem(const std::string& problem);
  // The codec text of one movie; true when it parsed (else the parser's
  // message has been shown).
  bool ChooseCodec(bool fast);
  void SetInput(const std::string& path);

  // Whether the user chose a ladder in place of the two codecs, and its
  // settings as the dialog holds them.
  bool LadderChosen() const;
  LadderCreationSection& Ladder() { return *ladder_; }
  // The dialog's texts that the language file may change, by key in its section.
  std::map<std::string, TextTarget*> TextTargets();
  // The ladder's settings as read when the user started the creation.
  LadderCreationSettings ladderSettings;

  bool lowCodecChosen = false;
  bool fastCodecChosen = false;
  CompressionOptions lowOptions;
  CompressionOptions fastOptions;
  std::string inputName;
  std::string lowName;
  std::string fastName;
  std::string oracleName;

 private:
  QWidget* BuildInputGroup();
  QWidget* BuildOutputGroup();
  QWidget* BuildCodecGroup();
  QWidget* BuildOracleGroup();
  QWidget* BuildStartGroup();
  QWidget* BuildTwoCodecs(QWidget* parent);
  bool ReadLadder();
  void ChooseOutput(QLineEdit* edit, std::string& name, FileKind kind);
  void OnChangeOracleValue();
  void OnStartCreation();
  void ShowChoice();

  CMainDlg& main_;
  QLineEdit* inputEdit_ = nullptr;
  QLabel* inputProblem_ = nullptr;  // why the steps after the input stay closed
  QLineEdit* lowEdit_ = nullptr;
  QLineEdit* fastEdit_ = nullptr;
  QLineEdit* oracleEdit_ = nullptr;
  QComboBox* lowPreset_ = nullptr;
  QComboBox* fastPreset_ = nullptr;
  QLineEdit* lowCodecText_ = nullptr;
  QLineEdit* fastCodecText_ = nullptr;
  QLabel* lowChoice_ = nullptr;
  QLabel* fastChoice_ = nullptr;
  QWidget* outputGroup_ = nullptr;
  QWidget* codecGroup_ = nullptr;
  QWidget* oracleGroup_ = nullptr;
  QWidget* startGroup_ = nullptr;
  QWidget* twoCodecs_ = nullptr;
  QWidget* lowFastFiles_ = nullptr;
  QWidget* oracleFields_ = nullptr;
  QRadioButton* twoCodecChoice_ = nullptr;
  QRadioButton* ladderChoice_ = nullptr;
  LadderCreationSection* ladder_ = nullptr;
  std::map<std::string, std::unique_ptr<TextTarget>> texts_;
};

}  // namespace zembrel::ui
