// "Merge AVIs": the merge dialog, Check AVI and the merge run.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>

#include "support/test_support.h"
#include "ui/merge_dialog.h"
#include "ui/ui_test_support.h"

namespace zembrel::ui {
namespace {

struct MergeParts {
  std::string first;   // 30 frames, 1200 msec of video, 800 msec of audio
  std::string second;  // 20 frames, audio as long as the video
};

// Builds a 25 fps movie, so 1.2 seconds give 30 frames and 0.8 seconds give 20. The two durations
// are separate inputs and nothing trims them to each other, which lets a file have audio shorter
// than its video. The path comes back so that the call can stand in an initialiser.
std::string Encode(const std::string& path, double videoSeconds, double audioSeconds) {
  zembrel::test::Ffmpeg(
      "-f lavfi -i testsrc2=size=64x48:rate=25:duration=" + std::to_string(videoSeconds) +
      " -f lavfi -i sine=frequency=440:sample_rate=22050:duration=" + std::to_string(audioSeconds) +
      " -c:v msmpeg4 -vtag DIV3 -g 10 -q:v 5 -c:a pcm_s16le " + zembrel::test::Quote(path));
  return path;
}

const MergeParts& Parts() {
  // Both statics are made on the first call and shared by the tests after it. The folder must be
  // declared first, since the encodes write into it.
  static zembrel::test::TempDir folder;
  static const MergeParts parts{Encode(folder.File("first.avi"), 1.2, 0.8),
                                Encode(folder.File("second.avi"), 0.8, 0.8)};
  return parts;
}

// Finds the button by its exact label. A label that is not there is reported as a failure before
// null is returned.
QPushButton* ButtonWithText(QWidget* dialog, const QString& text) {
  for (auto* button : dialog->findChildren<QPushButton*>()) {
    if (button->text() == text) return button;
  }
  ADD_FAILURE() << "no button " << text.toStdString();
  return nullptr;
}

class MergeAvisTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::Application();
    window_ = std::make_unique<CMainDlg>();
  }
  void ClickMerge() { window_->findChild<QPushButton*>("mergeAvis")->click(); }

  std::unique_ptr<CMainDlg> window_;
};

TEST_F(MergeAvisTest, CheckAviTellsTheLengthsOfBothStreams) {
  test::RunAsMain(*window_, [&] {
    EXPECT_EQ(CheckAviText(Parts().first), "Check for " + Parts().first +
                                               "\r\n\r\nVideo Length: 1200 msec\r\n"
                                               "Audio Length: 800 msec");
    zembrel::test::TempDir folder;
    std::string junk = folder.File("junk.avi");
    // The bytes start like a RIFF file but stop after three more, so the check must cope with a
    // broken header as well as with a missing file.
    zembrel::test::WriteFileBytes(junk, {'R', 'I', 'F', 'F', 1, 2, 3});
    EXPECT_EQ(CheckAviText(junk), "");
    EXPECT_EQ(CheckAviText(folder.File("missing.avi")), "");
  });
}

TEST_F(MergeAvisTest, MergeJoinsTheFilesInListOrder) {
  test::RunAsMain(*window_, [&] {
    zembrel::test::TempDir folder;
    std::string out = folder.File("merged.avi");
    test::ModalScript script;
    // The script is filled before ClickMerge, because the dialogs open and are answered inside
    // that click.
    script.On<CMergeDlg>([](CMergeDlg* dialog) {
      EXPECT_TRUE(dialog->findChild<QCheckBox*>()->isChecked());
      // The files go in the wrong way round: row 1 is the first part. Check AVI reports on that
      // row, and First then moves it to the top, so the merge order becomes first, second.
      dialog->AddFiles({Parts().second, Parts().first});
      dialog->SelectRow(1);
      ButtonWithText(dialog, "Check AVI")->click();
      ButtonWithText(dialog, "First")->click();  // the first part goes to the top
      ButtonWithText(dialog, "Start")->click();
    });
    // This answers the message box of Check AVI; the file choice after it serves the dialog that
    // Start opens.
    script.Answer(QMessageBox::Ok);
    script.ChooseFile(out);
    ClickMerge();
    EXPECT_TRUE(script.Finished());
    ASSERT_EQ(script.answered.size(), 1u);
    EXPECT_EQ(script.answered[0], "Check for " + Parts().first +
                                      "\r\n\r\nVideo Length: 1200 msec\r\n"
                                      "Audio Length: 800 msec");
    EXPECT_TRUE(window_->IsBusy());
    ASSERT_TRUE(test::WaitUntilIdle(*window_));
    EXPECT_TRUE(script.unexpected.empty()) << script.unexpected.front();

    // 30 + 20 frames make 50. The audio parts add up to only 800 + 800 = 1600 msec, yet the merged
    // audio must last 2000 msec like the video, so the 400 msec missing from the first part have
    // to be filled.
    EXPECT_EQ(zembrel::test::ProbePackets(out, 0).size(), 50u);
    EXPECT_EQ(zembrel::test::DecodeErrors(out), "");
    // The first part leads: its 30 frames, then the second's 20.
    EXPECT_EQ(CheckAviText(out).substr(CheckAviText(out).find("Video")),
              "Video Length: 2000 msec\r\nAudio Length: 2000 msec");
    EXPECT_TRUE(window_->findChild<QPushButton*>("mergeAvis")->isEnabled());
  });
}

TEST_F(MergeAvisTest, AnEmptyListOrACancelledFileDialogStartsNothing) {
  test::RunAsMain(*window_, [&] {
    test::ModalScript script;
    // Start with no files must end the dialog without asking for an output name.
    script.On<CMergeDlg>([](CMergeDlg* dialog) { ButtonWithText(dialog, "Start")->click(); });
    ClickMerge();
    // The second round has a file and the box unticked, so it gets as far as the file dialog,
    // which is then cancelled.
    script.On<CMergeDlg>([](CMergeDlg* dialog) {
      dialog->AddFiles({Parts().first});
      dialog->findChild<QCheckBox*>()->click();
      ButtonWithText(dialog, "Start")->click();
    });
    script.On<QFileDialog>([](QFileDialog* dialog) { dialog->reject(); });
    ClickMerge();
    EXPECT_TRUE(script.Finished());
    EXPECT_FALSE(window_->IsBusy());
    EXPECT_TRUE(script.unexpected.empty());
  });
}

}  // namespace
}  // namespace zembrel::ui
