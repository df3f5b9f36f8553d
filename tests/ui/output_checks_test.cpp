// The window's file boxes refuse, as the command line does, an output that is
// the same file as one of the job's inputs: one message box naming both,
// nothing started and every file as it was.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QPushButton>
#include <filesystem>

#include "support/low_fast_movies_support.h"
#include "support/test_support.h"
#include "ui/ui_test_support.h"

namespace zembrel::ui {
namespace {

class OutputChecksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::Application();
    // The tests aim outputs at their own inputs, so they work on copies in a folder of their own
    // and leave the shared movies alone.
    for (auto [from, to] : {std::pair{zembrel::test::GetLowFastMovies().low, low},
                            std::pair{zembrel::test::GetLowFastMovies().fast, fast}}) {
      std::filesystem::copy_file(from, to);
    }
    // A hard link gives the same file a second name, so comparing paths alone would not reveal
    // that it is the FAST movie.
    ASSERT_EQ(link(fast.c_str(), fastLink.c_str()), 0);
    // Read before the window opens the movies, as the state that each refusal must leave behind.
    lowBytes = zembrel::test::ReadFileBytes(low);
    fastBytes = zembrel::test::ReadFileBytes(fast);
    window_ = std::make_unique<CMainDlg>();
    window_->show();
    window_->SelectMovie(true, low);
    window_->SelectMovie(false, fast);
    ASSERT_TRUE(window_->LowMovie().IsOpen());
    ASSERT_TRUE(window_->FastMovie().IsOpen());
  }

  // Expects exactly one message, which begins with the output and then names the input it collides
  // with. The job must not have started and both movies must hold their old bytes. The folder must
  // still have three entries, low, fast and the link, so a leftover temporary file would fail the
  // check as well.
  void ExpectRefused(const std::vector<std::string>& answered, const std::string& output,
                     const std::string& input) {
    ASSERT_EQ(answered.size(), 1u);
    EXPECT_EQ(answered[0].rfind("Cannot write " + output, 0), 0u) << answered[0];
    EXPECT_NE(answered[0].find("is the same file as " + input), std::string::npos) << answered[0];
    EXPECT_FALSE(window_->IsBusy());
    EXPECT_EQ(zembrel::test::ReadFileBytes(low), lowBytes);
    EXPECT_EQ(zembrel::test::ReadFileBytes(fast), fastBytes);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                            std::filesystem::directory_iterator()),
              3);
  }

  // Members are built in the order of declaration, so the folder has to stay above the paths made
  // from it.
  zembrel::test::TempDir folder;
  std::string low = folder.File("low.avi");
  std::string fast = folder.File("fast.avi");
  std::string fastLink = folder.File("fast_link.avi");
  std::vector<uint8_t> lowBytes, fastBytes;
  std::unique_ptr<CMainDlg> window_;
};

// The file dialog asks first whether to replace the file; then the refusal.
TEST_F(OutputChecksTest, StartCreatingOverTheLowMovieIsRefused) {
  test::ModalScript script;
  script.ChooseFile(low);
  script.Answer(QMessageBox::Yes);
  script.Answer(QMessageBox::Ok);
  window_->findChild<QPushButton*>("startCreating")->click();
  EXPECT_TRUE(script.Finished());
  ASSERT_EQ(script.answered.size(), 2u);
  // Only the second box is passed on, because the first is the file dialog's question about
  // replacing the file.
  ExpectRefused({script.answered[1]}, "the final AVI " + low, "the LOW movie " + low);
}

TEST_F(OutputChecksTest, StartCreatingOverALinkOfTheFastMovieIsRefused) {
  test::ModalScript script;
  script.Answer(QMessageBox::Ok);
  // Called past the file dialog, so there is no question about replacing and the refusal is the
  // only box.
  window_->StartCreatingTo(fastLink);
  EXPECT_TRUE(script.Finished());
  // The message names the output by its link but the input by the name it was opened with.
  ExpectRefused(script.answered, "the final AVI " + fastLink, "the FAST movie " + fast);
}

TEST_F(OutputChecksTest, MergingIntoASourceIsRefused) {
  test::ModalScript script;
  script.Answer(QMessageBox::Ok);
  // The output is the second file in the list, so a comparison with the first source alone would
  // miss it.
  window_->MergeTo({fast, low}, true, low);
  EXPECT_TRUE(script.Finished());
  ExpectRefused(script.answered, "the merged AVI " + low, "the file to merge " + low);
}

TEST_F(OutputChecksTest, SavingTheProjectOverAMovieIsRefused) {
  // The test enters both movies in the live settings itself, so the movie names are there when the
  // project is saved.
  window_->LiveSettings().SetString(kMovieSection, kLowFileKey, low);
  window_->LiveSettings().SetString(kMovieSection, kFastFileKey, fast);
  test::ModalScript script;
  script.Answer(QMessageBox::Ok);
  // The refusal must reach the caller as a false result besides being shown to the user.
  EXPECT_FALSE(window_->SaveProjectTo(fastLink));
  EXPECT_TRUE(script.Finished());
  ExpectRefused(script.answered, "the project file " + fastLink, "the FAST movie " + fast);
}

}  // namespace
}  // namespace zembrel::ui
