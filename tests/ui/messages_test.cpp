// What the window says: file names in messages as the file system spells them,
// and the status line after a job that failed.

#include <gtest/gtest.h>

#include <QLabel>

#include "settings/project_file.h"
#include "support/low_fast_movies_support.h"
#include "support/test_support.h"
#include "ui/oracle_options_dialog.h"
#include "ui/ui_test_support.h"

namespace zembrel::ui {
namespace {

// Shares nothing but the application. Each test builds its own window, so it can prepare files or
// choices before the window's code runs.
class MessagesTest : public ::testing::Test {
 protected:
  void SetUp() override { test::Application(); }
};

TEST_F(MessagesTest, ANonAsciiFileNameReachesTheMessageUnchanged) {
  zembrel::test::TempDir folder;
  // The bytes are UTF-8 for an e with acute accent and a euro sign. Latin-1 has no euro sign, so a
  // detour through it on the way to the message would change the name.
  std::string name = folder.File("caf\xC3\xA9 \xE2\x82\xAC.avi");
  // The file exists but its content is no AVI, so opening it fails on the content and the message
  // has to name it.
  zembrel::test::WriteFileBytes(name, {'n', 'o', 't', ' ', 'a', 'n', ' ', 'A', 'V', 'I'});
  CMainDlg window;
  test::ModalScript script;
  test::RunAsMain(window, [&] {
    window.SelectMovie(true, name);
    test::Pump();
  });
  // No answer was scripted, so the box the window shows is recorded as unexpected; exactly one may
  // appear.
  ASSERT_EQ(script.unexpected.size(), 1u);
  EXPECT_NE(script.unexpected[0].find(name), std::string::npos) << script.unexpected[0];
}

TEST_F(MessagesTest, AFailedOracleRunLeavesItsFailureOnTheStatusLine) {
  CMainDlg window;
  test::ModalScript script;
  test::RunAsMain(window, [&] {
    const zembrel::test::LowFastMovies& movies = zembrel::test::GetLowFastMovies();
    window.SelectMovie(true, movies.low);
    window.SelectMovie(false, movies.fast);
    // Both movies are open by now, which leaves the missing oracle file as the reason the run
    // fails.
    window.OracleOptions().oracleFile.clear();  // the run cannot start
    window.StartOracleRun();
    ASSERT_TRUE(test::WaitUntilIdle(window));
    std::string status = window.findChild<QLabel*>("status")->text().toStdString();
    EXPECT_NE(status, "Initialising Oracle ...");
    EXPECT_EQ(status, window.Job().GetOutcome().failure);
    // rfind with position 0 tests for a prefix, so more text may follow this sentence.
    EXPECT_EQ(status.rfind("No oracle file is given.", 0), 0u) << status;
  });
}

// The message stands alone; the reader's reason is in the box's details.
TEST_F(MessagesTest, AMovieThatDoesNotOpenHasItsReasonInTheDetails) {
  zembrel::test::TempDir folder;
  std::string missing = folder.File("missing.avi");
  CMainDlg window;
  test::ModalScript script;
  // Declared outside the handler because the box's texts are compared only after the window's run
  // has ended.
  std::string text, details;
  // The texts are read before accept() closes the box; without accept() the modal box would keep
  // SelectMovie waiting.
  script.On<QMessageBox>([&](QMessageBox* box) {
    text = box->text().toStdString();
    details = box->detailedText().toStdString();
    box->accept();
  });
  test::RunAsMain(window, [&] {
    window.SelectMovie(true, missing);
    test::Pump();
  });
  EXPECT_TRUE(script.Finished());
  EXPECT_EQ(text, "Failed to open AVI File: " + missing);
  // The part after the colon is the system's own text for a file that does not exist.
  EXPECT_EQ(details, "cannot open: No such file or directory");
}

// "Save Project Settings" keeps the oracle's choices as the command line's
// --save-project does.
TEST_F(MessagesTest, SavingAProjectWritesTheOracleChoices) {
  zembrel::test::TempDir folder;
  std::string project = folder.File("p.ini");
  CMainDlg window;
  OracleChoices& choices = window.OracleOptions().choices;
  choices.metric = OracleMetric::kPsnr;
  choices.target.on = true;
  choices.target.meanPsnr = 40.5;
  test::RunAsMain(window, [&] { ASSERT_TRUE(window.SaveProjectTo(project)); });
  // The project is read back into a fresh object, so the checks see what reached the file and not
  // what the window still holds.
  CIniFile saved;
  ASSERT_TRUE(saved.Read(project));
  OracleChoices read = LoadOracleChoices(saved);
  EXPECT_EQ(read.metric, OracleMetric::kPsnr);
  EXPECT_TRUE(read.target.on);
  // 40.5 has an exact binary form, so comparing for equality is sound once the file keeps its one
  // decimal.
  EXPECT_EQ(read.target.meanPsnr, 40.5);
}

}  // namespace
}  // namespace zembrel::ui
