// "Full Creation" of a ladder, driven as the user drives it: the ladder chosen
// in place of the two codecs, the rungs, their choice and the final written
// behind the wait dialog, then the ladder project shown; and the refusals.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "jobs/win_base_thread.h"
#include "support/cli_support.h"
#include "support/test_support.h"
#include "ui/full_creation_dialog.h"
#include "ui/oracle_chart.h"
#include "ui/ui_test_support.h"
#include "ui/wait_dialog.h"

namespace zembrel::ui {
namespace {

constexpr int kFrames = 75;

std::string Beside(const std::string& input, const std::string& ending) {
  return input.substr(0, input.rfind('.')) + ending;
}

class LadderCreationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::Application();
    input_ = folder_.File("clip.avi");
    zembrel::test::MakeOriginal(input_, kFrames / 25.0);
    window_ = std::make_unique<CMainDlg>();
  }

  // The ladder chosen and filled in as the user would: three quantizers, a
  // key frame every second, a quality target.
  void FillLadder(CFullCreationDlg* dialog, const QString& codec) {
    dialog->SetInput(input_);
    auto* ladder = dialog->findChild<QRadioButton*>("ladderChoice");
    ladder->click();
    EXPECT_TRUE(dialog->LadderChosen());
    EXPECT_TRUE(dialog->findChild<QWidget*>("ladderRungs")->isVisibleTo(dialog));
    EXPECT_FALSE(dialog->findChild<QWidget*>("lowCodecText")->isVisibleTo(dialog));
    // No codec is chosen first: the ladder's own fields are all it needs.
    EXPECT_TRUE(dialog->findChild<QPushButton*>("startCreation")->isEnabled());
    EXPECT_EQ(dialog->findChild<QLineEdit*>("ladderFinal")->text().toStdString(),
              Beside(input_, "_final.avi"));
    dialog->findChild<QComboBox*>("ladderCodec")->setCurrentText(codec);
    dialog->findChild<QLineEdit*>("ladderQuantizers")->setText("2, 6,12");
    dialog->findChild<QDoubleSpinBox*>("ladderKeySeconds")->setValue(1);
    dialog->findChild<QRadioButton*>("ladderPsnrGoal")->click();
    dialog->findChild<QDoubleSpinBox*>("ladderTargetPsnr")->setValue(32);
  }

  zembrel::test::TempDir folder_;
  std::string input_;
  std::unique_ptr<CMainDlg> window_;
};

TEST_F(LadderCreationTest, WritesTheRungsAndTheFinalAndShowsTheLadderProject) {
  test::ModalScript script;
  script.On<CFullCreationDlg>([this](CFullCreationDlg* dialog) {
    FillLadder(dialog, "msmpeg4:fourcc=DIV3");
    dialog->findChild<QPushButton*>("startCreation")->click();
  });
  test::RunAsMain(*window_, [&] {
    window_->findChild<QPushButton*>("fullCreation")->click();
    EXPECT_TRUE(script.Finished());
    EXPECT_TRUE(window_->IsBusy());
    ASSERT_TRUE(test::WaitUntilIdle(*window_));
    EXPECT_TRUE(script.unexpected.empty()) << script.unexpected.front();
    EXPECT_TRUE(window_->Job().GetOutcome().done) << window_->Job().GetOutcome().failure;
    EXPECT_FALSE(window_->findChild<CWaitDlg*>()->isVisible());

    std::vector<std::string> rungs;
    for (const char* q : {"_q2.avi", "_q6.avi", "_q12.avi"}) rungs.push_back(Beside(input_, q));
    for (const std::string& rung : rungs) {
      EXPECT_EQ(zembrel::test::ProbePackets(rung, 0).size(), size_t(kFrames)) << rung;
      EXPECT_EQ(zembrel::test::DecodeErrors(rung), "") << rung;
    }
    std::string final = Beside(input_, "_final.avi");
    EXPECT_EQ(zembrel::test::ProbePackets(final, 0).size(), size_t(kFrames));
    EXPECT_EQ(zembrel::test::ProbeStreamCount(final), 2);
    EXPECT_EQ(zembrel::test::DecodeErrors(final), "");
    EXPECT_TRUE(std::filesystem::exists(Beside(input_, "_final.ini")));
    EXPECT_TRUE(std::filesystem::exists(Beside(input_, "_q2_ladder.metrics")));

    // The window holds the ladder project: its movies, and rows that name them
    // and cover the movie.
    ASSERT_TRUE(window_->HasLadder());
    ASSERT_EQ(window_->Ladder().size(), 3u);
    for (size_t n = 0; n < rungs.size(); ++n)
      EXPECT_EQ(window_->Ladder()[n]->GetFileName(), rungs[n]);
    const EncodingList& rows = window_->List();
    ASSERT_GT(rows.RowCount(), 0);
    long covered = 0;
    for (int i = 0; i < rows.RowCount(); ++i) {
      EXPECT_TRUE(IsLadderRow(rows.Row(i))) << rows.Cell(i, kColumnEncoding);
      RowValues values = rows.Values(i);
      EXPECT_EQ(values.start, covered) << "row " << i;
      ASSERT_GE(values.movie, 0);
      ASSERT_LT(values.movie, 3);
      EXPECT_EQ(rows.Cell(i, kColumnEncoding),
                LadderEncodingText(values.movie, rungs[size_t(values.movie)]));
      covered = values.end;
    }
    EXPECT_EQ(covered, kFrames);
    // Its chart, from the metrics file the run wrote.
    EXPECT_TRUE(window_->OracleChart().isVisible());
  });
  // The command line's `full --ladder` runs the same steps: the same final.
  zembrel::test::TempDir other;
  std::string copy = other.File("clip.avi");
  std::filesystem::copy_file(input_, copy);
  zembrel::test::CliResult cli = zembrel::test::RunCli(
      "--quiet full --input " + zembrel::test::Quote(copy) +
      " --ladder msmpeg4:fourcc=DIV3 --quantizers 2,6,12 --keyint 1 --target-psnr 32");
  ASSERT_EQ(cli.exitCode, 0) << cli.err;
  EXPECT_EQ(zembrel::test::ReadFileBytes(Beside(copy, "_final.avi")),
            zembrel::test::ReadFileBytes(Beside(input_, "_final.avi")));
}

// A codec that cannot give rungs, a quantizer given twice and an output that
// is the input are told once each in the dialog, which stays for the user to
// mend them; nothing is written.
TEST_F(LadderCreationTest, RefusalsAreToldOnceAndNothingIsWritten) {
  test::ModalScript script;
  script.On<CFullCreationDlg>([this](CFullCreationDlg* dialog) {
    FillLadder(dialog, "mjpeg");
    dialog->findChild<QPushButton*>("startCreation")->click();
    EXPECT_TRUE(dialog->isVisible());
    dialog->findChild<QComboBox*>("ladderCodec")->setCurrentText("msmpeg4:fourcc=DIV3");
    dialog->findChild<QLineEdit*>("ladderQuantizers")->setText("4,4");
    dialog->findChild<QPushButton*>("startCreation")->click();
    EXPECT_TRUE(dialog->isVisible());
    dialog->findChild<QLineEdit*>("ladderQuantizers")->setText("4,8");
    dialog->findChild<QLineEdit*>("ladderFinal")->setText(QString::fromStdString(input_));
    dialog->findChild<QPushButton*>("startCreation")->click();
    EXPECT_TRUE(dialog->isVisible());
    dialog->reject();
  });
  script.Answer(QMessageBox::Ok);
  script.Answer(QMessageBox::Ok);
  script.Answer(QMessageBox::Ok);
  auto before = std::filesystem::last_write_time(input_);
  test::RunAsMain(*window_, [&] {
    window_->findChild<QPushButton*>("fullCreation")->click();
    EXPECT_FALSE(window_->IsBusy());
  });
  EXPECT_TRUE(script.Finished());
  EXPECT_TRUE(script.unexpected.empty()) << script.unexpected.front();
  ASSERT_EQ(script.answered.size(), 3u);
  EXPECT_NE(script.answered[0].find("The ladder cannot be written: "), std::string::npos)
      << script.answered[0];
  EXPECT_EQ(script.answered[1], "Quantizers: quantizer 4 is given twice.");
  EXPECT_NE(script.answered[2].find("the final AVI"), std::string::npos) << script.answered[2];
  EXPECT_NE(script.answered[2].find("the original movie"), std::string::npos) << script.answered[2];
  EXPECT_EQ(std::filesystem::last_write_time(input_), before);
  for (const char* ending : {"_q4.avi", "_q8.avi", "_final.avi", "_final.ini"})
    EXPECT_FALSE(std::filesystem::exists(Beside(input_, ending))) << ending;
}

// The key-frame distance shows the chosen codec's default until the user
// sets one of their own (DIV3 and XviD 5 s, x264 10 s, as the command line).
TEST_F(LadderCreationTest, TheKeyFrameDistanceFollowsTheCodecUntilTheUserSetsOne) {
  test::ModalScript script;
  script.On<CFullCreationDlg>([](CFullCreationDlg* dialog) {
    dialog->findChild<QRadioButton*>("ladderChoice")->click();
    auto* codec = dialog->findChild<QComboBox*>("ladderCodec");
    auto* seconds = dialog->findChild<QDoubleSpinBox*>("ladderKeySeconds");
    EXPECT_EQ(seconds->value(), 5);
    codec->setCurrentText("libx264");
    EXPECT_EQ(seconds->value(), 10);
    codec->setCurrentText("libxvid");
    EXPECT_EQ(seconds->value(), 5);
    seconds->setValue(7);
    codec->setCurrentText("libx264");
    EXPECT_EQ(seconds->value(), 7);
    dialog->reject();
  });
  test::RunAsMain(*window_, [&] { window_->findChild<QPushButton*>("fullCreation")->click(); });
  EXPECT_TRUE(script.Finished());
}

// Escape in the wait dialog asks, and OK stops the run: no rung and no final
// is left, the window stays, and the wait dialog waits for the next run's end.
TEST_F(LadderCreationTest, AbortStopsTheRunAndTheWindowStays) {
  auto* priority = window_->findChild<QComboBox*>("threadPriority");
  window_->OnPriorityChosen(priority->findText("Pause"));
  test::ModalScript script;
  script.On<CFullCreationDlg>([this](CFullCreationDlg* dialog) {
    FillLadder(dialog, "msmpeg4:fourcc=DIV3");
    dialog->findChild<QPushButton*>("startCreation")->click();
  });
  script.Answer(QMessageBox::Ok);
  test::RunAsMain(*window_, [&] {
    window_->findChild<QPushButton*>("fullCreation")->click();
    auto* wait = window_->findChild<CWaitDlg*>();
    ASSERT_TRUE(wait->isVisible());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(wait, &escape);
    test::Pump();
    window_->OnPriorityChosen(priority->findText("Normal"));
    ASSERT_TRUE(test::WaitUntilIdle(*window_));
    EXPECT_TRUE(window_->isVisible());
    EXPECT_FALSE(window_->Job().GetOutcome().done);
    EXPECT_FALSE(window_->Job().abort.load());
    EXPECT_FALSE(window_->HasLadder());
    // The run's own end, after the user's, is not taken for the next run's.
    bool ended = false;
    wait->Start([&ended](int) { ended = true; });
    test::Pump();
    EXPECT_FALSE(ended);
    EXPECT_TRUE(wait->IsWaiting());
    wait->Dismiss();
  });
  EXPECT_TRUE(script.Finished());
  EXPECT_EQ(script.answered, std::vector<std::string>{"Abort Compression! Are you sure?"});
  EXPECT_TRUE(script.unexpected.empty()) << script.unexpected.front();
  for (const char* ending : {"_q2.avi", "_q6.avi", "_q12.avi", "_final.avi", "_final.ini"})
    EXPECT_FALSE(std::filesystem::exists(Beside(input_, ending))) << ending;
}

// The window, paused by the run itself as the measuring begins.
class PausedAtMeasuring : public CMainDlg {
 public:
  void SetStatusText(const std::string& text) override {
    if (text.rfind("Measuring", 0) == 0) Job().pauseGate->Pause();
    CMainDlg::SetStatusText(text);
  }
};

// An abort once the rungs are written keeps them, and writes no final.
TEST_F(LadderCreationTest, AnAbortWhileMeasuringKeepsTheRungsAndWritesNoFinal) {
  window_ = std::make_unique<PausedAtMeasuring>();
  test::ModalScript script;
  script.On<CFullCreationDlg>([this](CFullCreationDlg* dialog) {
    FillLadder(dialog, "msmpeg4:fourcc=DIV3");
    dialog->findChild<QPushButton*>("startCreation")->click();
  });
  script.Answer(QMessageBox::Ok);
  test::RunAsMain(*window_, [&] {
    window_->findChild<QPushButton*>("fullCreation")->click();
    PauseGate& gate = *window_->Job().pauseGate;
    while (!gate.WaitUntilHolding(1, std::chrono::milliseconds(5))) test::Pump(5);
    auto* wait = window_->findChild<CWaitDlg*>();
    ASSERT_TRUE(wait->isVisible());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(wait, &escape);
    test::Pump();
    auto* priority = window_->findChild<QComboBox*>("threadPriority");
    window_->OnPriorityChosen(priority->findText("Normal"));
    ASSERT_TRUE(test::WaitUntilIdle(*window_));
    EXPECT_TRUE(window_->isVisible());
    EXPECT_EQ(window_->Job().GetOutcome().failure,
              "The Full Creation was aborted; the final AVI was not written.");
    EXPECT_FALSE(window_->HasLadder());
  });
  EXPECT_TRUE(script.Finished());
  EXPECT_TRUE(script.unexpected.empty()) << script.unexpected.front();
  for (const char* ending : {"_q2.avi", "_q6.avi", "_q12.avi"}) {
    ASSERT_TRUE(std::filesystem::exists(Beside(input_, ending))) << ending;
    EXPECT_EQ(zembrel::test::DecodeErrors(Beside(input_, ending)), "") << ending;
  }
  for (const char* ending : {"_final.avi", "_final.ini"})
    EXPECT_FALSE(std::filesystem::exists(Beside(input_, ending))) << ending;
}

// The ladder's fields are reached from the keyboard: Alt+L chooses the
// ladder, each field's mnemonic gives it the focus, Escape closes the dialog.
TEST_F(LadderCreationTest, TheLadderIsReachedFromTheKeyboard) {
  test::ModalScript script;
  script.On<CFullCreationDlg>([this](CFullCreationDlg* dialog) {
    dialog->SetInput(input_);
    // Keys reach the focus widget and the mnemonics of the active window only.
    dialog->activateWindow();
    for (int i = 0; i < 200 && QApplication::activeWindow() != dialog; ++i) test::Pump(10);
    ASSERT_EQ(QApplication::activeWindow(), dialog);
    auto press = [dialog](int key, Qt::KeyboardModifiers modifiers) {
      QWidget* focus = QApplication::focusWidget();
      QTest::keyClick(focus && dialog->isAncestorOf(focus) ? focus : dialog, Qt::Key(key),
                      modifiers);
      test::Pump(150);  // a mnemonic clicks a button after a moment, as a click shows
    };
    press(Qt::Key_L, Qt::AltModifier);
    EXPECT_TRUE(dialog->LadderChosen());
    EXPECT_TRUE(dialog->findChild<QWidget*>("ladderRungs")->isVisible());
    for (auto [key, field] :
         {std::pair{Qt::Key_Q, "ladderQuantizers"}, std::pair{Qt::Key_C, "ladderCodec"},
          std::pair{Qt::Key_K, "ladderKeySeconds"}}) {
      press(key, Qt::AltModifier);
      QWidget* focus = QApplication::focusWidget();
      ASSERT_NE(focus, nullptr) << field;
      QWidget* wanted = dialog->findChild<QWidget*>(field);
      EXPECT_TRUE(focus == wanted || wanted->isAncestorOf(focus)) << field;
    }
    // Tab goes on from the key-frame distance to the goal.
    press(Qt::Key_Tab, Qt::NoModifier);
    EXPECT_EQ(QApplication::focusWidget(), dialog->findChild<QWidget*>("ladderPsnrGoal"));
    press(Qt::Key_T, Qt::AltModifier);
    press(Qt::Key_Escape, Qt::NoModifier);
    EXPECT_FALSE(dialog->isVisible());
  });
  test::RunAsMain(*window_, [&] {
    window_->findChild<QPushButton*>("fullCreation")->click();
    EXPECT_FALSE(window_->IsBusy());
  });
  EXPECT_TRUE(script.Finished());
  EXPECT_TRUE(script.unexpected.empty()) << script.unexpected.front();
}

// The ladder's texts come from the language file as the window's do.
TEST_F(LadderCreationTest, TheLanguageFileNamesTheLadderFields) {
  std::string language = folder_.File("language.ini");
  std::ofstream(language)
      << "[FULL_CREATION_DLG]\nLadder=Eine &Leiter\nQuantizers=&Quantisierer:\n";
  ASSERT_TRUE(window_->LoadLanguageFile(language));
  CFullCreationDlg* dialog = window_->findChild<CFullCreationDlg*>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->findChild<QRadioButton*>("ladderChoice")->text(), "Eine &Leiter");
  bool found = false;
  for (auto* label : dialog->findChildren<QLabel*>()) found |= label->text() == "&Quantisierer:";
  EXPECT_TRUE(found);
  // A key the file does not have keeps its text.
  EXPECT_EQ(dialog->findChild<QRadioButton*>("twoCodecChoice")->text(),
            "&Two codecs: Low- and Fast-Motion");
}

}  // namespace
}  // namespace zembrel::ui
