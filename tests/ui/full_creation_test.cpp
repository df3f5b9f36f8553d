// "Full Creation": the dialog, the compression behind the wait dialog, then
// the oracle run; and the compression aborted from the wait dialog.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <filesystem>

#include "support/test_support.h"
#include "ui/full_creation_dialog.h"
#include "ui/ui_test_support.h"
#include "ui/wait_dialog.h"

namespace zembrel::ui {
namespace {

constexpr int kFrames = 50;
constexpr int kRate = 25;  // the compression makes every 25th frame a key frame

// An uncompressed movie with sound, as a capture would give it.
const std::string& Input() {
  static zembrel::test::TempDir folder;
  static const std::string path = [] {
    std::string input = folder.File("clip.avi");
    zembrel::test::Ffmpeg(
        "-f lavfi -i testsrc2=size=64x48:rate=25 -f lavfi -i sine=frequency=440:sample_rate=22050"
        " -frames:v 50 -t 2 -c:v rawvideo -pix_fmt bgr24 -c:a pcm_s16le " +
        zembrel::test::Quote(input));
    return input;
  }();
  return path;
}

std::string Beside(const std::string& input, const std::string& ending) {
  return input.substr(0, input.rfind('.')) + ending;
}

class FullCreationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::Application();
    for (const char* ending : {"_low.avi", "_fast.avi", "_low_oracle.dat"}) {
      std::filesystem::remove(Beside(Input(), ending));
    }
    window_ = std::make_unique<CMainDlg>();
  }

  // Names the input, chooses both codecs (the presets, or `lowCodec` for LOW)
  // and starts; "Start Creation" waits for the input and both codecs.
  static void ScriptDialog(test::ModalScript& script, const QString& lowCodec = QString()) {
    script.On<CFullCreationDlg>([lowCodec](CFullCreationDlg* dialog) {
      dialog->findChild<QLineEdit*>("lowCodecText")->setText(lowCodec);
      auto* start = dialog->findChild<QPushButton*>("startCreation");
      EXPECT_FALSE(start->isEnabled());
      dialog->SetInput(Input());
      EXPECT_EQ(dialog->lowName, Beside(Input(), "_low.avi"));
      EXPECT_EQ(dialog->oracleName, Beside(Input(), "_low_oracle.dat"));
      EXPECT_FALSE(start->isEnabled());
      auto* lowChoice = dialog->findChild<QLabel*>("lowCodecChoice");
      EXPECT_EQ(lowChoice->text(), "Not chosen yet");
      EXPECT_TRUE(dialog->ChooseCodec(false));
      EXPECT_EQ(lowChoice->text(), lowCodec.isEmpty()
                                       ? "Chosen: Low-Motion"
                                       : "Chosen: the codec text (overrides the preset list)");
      EXPECT_FALSE(start->isEnabled());
      EXPECT_TRUE(dialog->ChooseCodec(true));
      EXPECT_EQ(dialog->findChild<QLabel*>("fastCodecChoice")->text(), "Chosen: Fast-Motion");
      EXPECT_TRUE(start->isEnabled());
      start->click();
    });
  }

  std::unique_ptr<CMainDlg> window_;
};

TEST_F(FullCreationTest, WritesLowAndFastBesideTheInputAndFillsTheList) {
  test::RunAsMain(*window_, [&] {
    test::ModalScript script;
    ScriptDialog(script);
    window_->findChild<QPushButton*>("fullCreation")->click();
    EXPECT_TRUE(script.Finished());
    EXPECT_TRUE(window_->IsBusy());  // the oracle runs
    ASSERT_TRUE(test::WaitUntilIdle(*window_));
    EXPECT_TRUE(script.unexpected.empty()) << script.unexpected.front();

    std::string low = Beside(Input(), "_low.avi");
    std::string fast = Beside(Input(), "_fast.avi");
    for (const std::string& movie : {low, fast}) {
      EXPECT_EQ(zembrel::test::ProbePackets(movie, 0).size(), size_t(kFrames)) << movie;
      EXPECT_EQ(zembrel::test::ProbeStreamCount(movie), 2) << movie;
      EXPECT_EQ(zembrel::test::DecodeErrors(movie), "") << movie;
    }
    EXPECT_EQ(window_->LowMovie().GetFileName(), low);
    EXPECT_EQ(window_->FastMovie().GetFileName(), fast);
    EXPECT_TRUE(std::filesystem::exists(Beside(Input(), "_low_oracle.dat")));

    const EncodingList& rows = window_->List();
    ASSERT_GT(rows.RowCount(), 0);
    long covered = 0;
    for (int i = 0; i < rows.RowCount(); ++i) {
      EXPECT_EQ(ParseFrameText(rows.Cell(i, kColumnStartFrame)), covered) << "row " << i;
      covered = ParseFrameText(rows.Cell(i, kColumnEndFrame));
      EXPECT_TRUE(covered % kRate == 0 || covered == kFrames) << "row " << i;
    }
    EXPECT_EQ(covered, kFrames);
    EXPECT_TRUE(window_->findChild<QPushButton*>("startCreating")->isEnabled());

    // The codecs are chosen anew for every full creation.
    script.On<CFullCreationDlg>([](CFullCreationDlg* dialog) {
      EXPECT_FALSE(dialog->lowCodecChosen);
      EXPECT_FALSE(dialog->findChild<QPushButton*>("startCreation")->isEnabled());
      dialog->reject();
    });
    window_->findChild<QPushButton*>("fullCreation")->click();
    EXPECT_TRUE(script.Finished());
    EXPECT_FALSE(window_->IsBusy());
  });
}

TEST_F(FullCreationTest, OkToTheAbortQuestionClosesTheWindow) {
  // Paused, the worker holds the compression before its first frame, so the
  // wait dialog is there to be answered.
  auto* priority = window_->findChild<QComboBox*>("threadPriority");
  window_->OnPriorityChosen(priority->findText("Pause"));
  ASSERT_TRUE(window_->IsPaused());
  test::ModalScript script;
  ScriptDialog(script);
  script.Answer(QMessageBox::Ok);
  // The abort closes the window, which ends its modal run as it ends the program.
  test::RunAsMain(*window_, [&] {
    window_->findChild<QPushButton*>("fullCreation")->click();
    auto* wait = window_->findChild<CWaitDlg*>();
    ASSERT_TRUE(wait->isVisible());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(wait, &escape);
    test::Pump();
  });
  EXPECT_TRUE(script.Finished());
  EXPECT_EQ(script.answered, std::vector<std::string>{"Abort Compression! Are you sure?"});
  EXPECT_FALSE(window_->isVisible());
  EXPECT_TRUE(script.unexpected.empty()) << script.unexpected.front();
  window_.reset();  // the worker has ended: nothing waits
  // An aborted compression leaves neither movie under its name.
  EXPECT_FALSE(std::filesystem::exists(Beside(Input(), "_low.avi")));
  EXPECT_FALSE(std::filesystem::exists(Beside(Input(), "_fast.avi")));
}

// The wait dialog leaves the window usable: "Pause" chosen in the priority
// box during the two-codec pass holds the pass: with a fixed quantiser and
// three threads the 12 seconds are compressed in three chunks, each on a
// thread of its own, and while paused none of them moves the pass on (that
// each holds before its next frame is the compression pass test's).
TEST_F(FullCreationTest, PauseDuringTheCompressionHoldsEveryThread) {
  static zembrel::test::TempDir folder;
  std::string input = folder.File("twelve.avi");
  zembrel::test::Ffmpeg(
      "-f lavfi -i testsrc2=size=64x48:rate=25 -frames:v 300 -c:v rawvideo "
      "-pix_fmt bgr24 " +
      zembrel::test::Quote(input));
  window_->findChild<QSpinBox*>("threadCount")->setValue(3);
  test::ModalScript script;
  script.On<CFullCreationDlg>([&input](CFullCreationDlg* dialog) {
    for (const char* text : {"lowCodecText", "fastCodecText"})
      dialog->findChild<QLineEdit*>(text)->setText("msmpeg4:fourcc=DIV3:quality=4");
    dialog->SetInput(input);
    EXPECT_TRUE(dialog->ChooseCodec(false));
    EXPECT_TRUE(dialog->ChooseCodec(true));
    dialog->findChild<QPushButton*>("startCreation")->click();
  });
  test::RunAsMain(*window_, [&] {
    auto* priority = window_->findChild<QComboBox*>("threadPriority");
    // The pass sets the progress range when it begins: paused before that,
    // the worker alone would hold, before the job.
    auto* bar = window_->findChild<QProgressBar*>("progress");
    bar->setRange(0, 1);
    window_->findChild<QPushButton*>("fullCreation")->click();
    ASSERT_TRUE(window_->findChild<CWaitDlg*>()->isVisible());
    while (bar->maximum() != 10000) test::Pump(1);
    // Nothing modal stands between the user and the priority box.
    EXPECT_EQ(QApplication::activeModalWidget(), window_.get());
    ASSERT_TRUE(priority->isEnabled());
    auto* progress = bar;
    window_->OnPriorityChosen(priority->findText("Pause"));
    EXPECT_TRUE(window_->IsPaused());
    PauseGate& gate = *window_->Job().pauseGate;
    while (!gate.WaitUntilHolding(1, std::chrono::milliseconds(5))) test::Pump(5);
    int held = progress->value();
    QString status = window_->findChild<QLabel*>("status")->text();
    test::Pump(100);
    EXPECT_EQ(progress->value(), held);
    EXPECT_EQ(window_->findChild<QLabel*>("status")->text(), status);
    EXPECT_TRUE(window_->IsBusy());
    // The wait dialog stays over the window as the window moves.
    auto* wait = window_->findChild<CWaitDlg*>();
    window_->move(window_->pos() + QPoint(60, 40));
    test::Pump();
    EXPECT_LE((wait->geometry().center() - window_->geometry().center()).manhattanLength(), 2);
    window_->OnPriorityChosen(priority->findText("Normal"));
    ASSERT_TRUE(test::WaitUntilIdle(*window_));
  });
  EXPECT_TRUE(script.Finished());
  EXPECT_TRUE(script.unexpected.empty()) << script.unexpected.front();
  EXPECT_EQ(zembrel::test::ProbePackets(input.substr(0, input.rfind('.')) + "_low.avi", 0).size(),
            300u);
}

// Run again with the same names, the pipeline's oracle reads the new movies,
// not its handles to the replaced files, and measures them rather than taking
// the values the first run left in the oracle file.
TEST_F(FullCreationTest, ASecondRunWithTheSameNamesMeasuresTheNewMovies) {
  std::string oracleFile = Beside(Input(), "_low_oracle.dat");
  test::ModalScript script;
  test::RunAsMain(*window_, [&] {
    ScriptDialog(script);
    window_->findChild<QPushButton*>("fullCreation")->click();
    ASSERT_TRUE(test::WaitUntilIdle(*window_));
    ASSERT_TRUE(script.unexpected.empty()) << script.unexpected.front();
    int64_t firstLowBytes = window_->LowMovie().GetRangeBytes(0, 0, kFrames);
    std::vector<uint8_t> firstValues = zembrel::test::ReadFileBytes(oracleFile);

    ScriptDialog(script, "msmpeg4:fourcc=DIV3:bitrate=60:qmin=20:qmax=31");
    window_->findChild<QPushButton*>("fullCreation")->click();
    ASSERT_TRUE(test::WaitUntilIdle(*window_));
    EXPECT_TRUE(script.Finished());
    ASSERT_EQ(script.unexpected.size(), 1u);
    EXPECT_EQ(script.unexpected[0], "The oracle file " + oracleFile +
                                        " held the values of other movies; the oracle measures "
                                        "the new movies again.");
    CAVIFile& oracleLow = window_->Job().oracle.lowMovie;
    int64_t lowBytes = window_->LowMovie().GetRangeBytes(0, 0, kFrames);
    EXPECT_LT(lowBytes, firstLowBytes);
    EXPECT_EQ(oracleLow.GetRangeBytes(0, 0, kFrames), lowBytes);
    EXPECT_NE(zembrel::test::ReadFileBytes(oracleFile), firstValues);
  });
}

// A phone's MP4 opens the next steps as an AVI does; a file that cannot be
// an original keeps them closed and says why under the input.
TEST_F(FullCreationTest, SaysWhyTheStepsAfterTheInputStayClosed) {
  zembrel::test::TempDir folder;
  std::string phone = folder.File("phone.mp4");
  std::string song = folder.File("song.m4a");
  zembrel::test::Ffmpeg(
      "-f lavfi -i testsrc2=size=64x48:rate=25:duration=1 -f lavfi -i sine=duration=1 -c:v "
      "libx264 -c:a aac " +
      zembrel::test::Quote(phone));
  zembrel::test::Ffmpeg("-f lavfi -i sine=duration=1 -c:a aac " + zembrel::test::Quote(song));
  test::ModalScript script;
  test::RunAsMain(*window_, [&] {
    script.On<CFullCreationDlg>([&](CFullCreationDlg* dialog) {
      auto* problem = dialog->findChild<QLabel*>("inputProblem");
      auto* lowCodec = dialog->findChild<QLineEdit*>("lowCodecText");
      dialog->SetInput(song);
      EXPECT_FALSE(lowCodec->isEnabled());
      EXPECT_FALSE(problem->isHidden());
      EXPECT_EQ(problem->text().toStdString(),
                "Failed to open the movie " + song + ": it has no video stream.");
      dialog->SetInput(phone);
      EXPECT_TRUE(lowCodec->isEnabled());
      EXPECT_TRUE(problem->isHidden());
      EXPECT_EQ(dialog->lowName, folder.File("phone_low.avi"));
      dialog->reject();
    });
    window_->findChild<QPushButton*>("fullCreation")->click();
    EXPECT_TRUE(script.Finished());
  });
}
}  // namespace
}  // namespace zembrel::ui
