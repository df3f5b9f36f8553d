// "Start Creating" with rows from a DIV3 and an XviD movie: the job refuses
// them before writing, in one message box naming both movies that stays on
// the status line, and the window is idle again with no file written.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <filesystem>

#include "support/low_fast_movies_support.h"
#include "support/test_support.h"
#include "ui/main_window.h"
#include "ui/ui_test_support.h"

namespace zembrel::ui {
namespace {

TEST(MixedMoviesTest, StartCreatingRefusesMoviesOfTwoDecoders) {
  test::Application();
  zembrel::test::TempDir folder;
  const std::string low = zembrel::test::GetLowFastMovies().low;
  const std::string xvid = folder.File("fast_xvid.avi");
  zembrel::test::Ffmpeg("-i " + zembrel::test::Quote(low) +
                        " -c:v mpeg4 -vtag XVID -g 25 -bf 0 -c:a copy " +
                        zembrel::test::Quote(xvid));
  CMainDlg window;
  auto click = [&](const char* name) { window.findChild<QPushButton*>(name)->click(); };
  std::string out = folder.File("final.avi");
  test::RunAsMain(window, [&] {
    window.SelectMovie(true, low);
    window.SelectMovie(false, xvid);
    ASSERT_TRUE(window.LowMovie().IsOpen());
    ASSERT_TRUE(window.FastMovie().IsOpen());
    for (const char* name :
         {"first", "setStart", "nextKey", "setEnd", "addLow", "nextKey", "setEnd", "addFast"}) {
      click(name);
    }
    ASSERT_EQ(window.List().RowCount(), 2);
    test::ModalScript script;
    script.Answer(QMessageBox::Ok);
    window.StartCreatingTo(out);
    ASSERT_TRUE(test::WaitUntilIdle(window));
    test::Pump(100);
    EXPECT_TRUE(script.Finished());
    ASSERT_EQ(script.answered.size(), 1u);
    EXPECT_EQ(
        script.answered[0].rfind("Cannot put " + low + " and " + xvid +
                                     " into one AVI: the video codecs differ (DIV3 and XVID).",
                                 0),
        0u)
        << script.answered[0];
    EXPECT_EQ(window.findChild<QLabel*>("status")->text().toStdString(),
              window.Job().GetOutcome().failure);
    EXPECT_FALSE(std::filesystem::exists(out));
  });
}

}  // namespace
}  // namespace zembrel::ui
