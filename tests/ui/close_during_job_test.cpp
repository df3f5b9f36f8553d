// Closing the window while the final AVI or a merged file is written: the
// user is asked, as for the compression; "Cancel" goes on, "OK" abandons the
// file, and an old file of that name stays as it was, with nothing beside it.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <filesystem>

#include "support/low_fast_movies_support.h"
#include "support/test_support.h"
#include "ui/ui_test_support.h"

namespace zembrel::ui {
namespace {

const char kQuestion[] = "Abort Writing! Are you sure?";

struct JobCase {
  const char* name;
  std::function<void(CMainDlg&, const std::string& out)> start;
};

void StartFinal(CMainDlg& window, const std::string& out) {
  for (const char* name : {"setStart", "nextKey", "setEnd", "addLow"}) {
    window.findChild<QPushButton*>(name)->click();
  }
  window.StartCreatingTo(out);
}

void StartMerge(CMainDlg& window, const std::string& out) {
  const zembrel::test::LowFastMovies& movies = zembrel::test::GetLowFastMovies();
  window.MergeTo({movies.low, movies.fast}, true, out);
}

const JobCase kJobs[] = {{"FinalWrite", StartFinal}, {"Merge", StartMerge}};

void PrintTo(const JobCase& c, std::ostream* out) { *out << c.name; }

// The worker calls the window while it works: it is served while we wait.
void WaitUntilHeld(CMainDlg& window) {
  while (!window.Job().pauseGate->WaitUntilHolding(1, std::chrono::milliseconds(5))) test::Pump(5);
}

class CloseDuringJobTest : public ::testing::TestWithParam<JobCase> {
 protected:
  void SetUp() override { test::Application(); }
};

TEST_P(CloseDuringJobTest, ClosingAsksAndLeavesNothingHalfWritten) {
  const zembrel::test::LowFastMovies& movies = zembrel::test::GetLowFastMovies();
  zembrel::test::TempDir folder;
  std::string out = folder.File("out.avi");
  const std::vector<uint8_t> old = {'o', 'l', 'd'};
  zembrel::test::WriteFileBytes(out, old);
  CMainDlg window;
  test::ModalScript script;
  test::RunAsMain(window, [&] {
    window.SelectMovie(true, movies.low);
    window.SelectMovie(false, movies.fast);
    // Paused, the job holds at its first sample: it is surely still writing.
    auto* priority = window.findChild<QComboBox*>("threadPriority");
    window.OnPriorityChosen(priority->findText("Pause"));
    GetParam().start(window, out);
    ASSERT_TRUE(window.IsBusy());
    WaitUntilHeld(window);
    script.Answer(QMessageBox::Cancel);
    window.close();
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.IsBusy());
    script.Answer(QMessageBox::Ok);
    window.close();
    EXPECT_FALSE(window.isVisible());
  });
  EXPECT_TRUE(script.Finished());
  EXPECT_EQ(script.answered, std::vector<std::string>(2, kQuestion));
  EXPECT_TRUE(script.unexpected.empty()) << script.unexpected.front();
  EXPECT_EQ(zembrel::test::ReadFileBytes(out), old);
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    left.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(left, std::vector<std::string>{"out.avi"});
}

INSTANTIATE_TEST_SUITE_P(Jobs, CloseDuringJobTest, ::testing::ValuesIn(kJobs),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zembrel::ui
