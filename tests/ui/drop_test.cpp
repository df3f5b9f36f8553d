// Files dropped on the window as a file manager drops them: an AVI on a
// preview screen, a project anywhere, several AVIs on the merge list; what is
// not taken is told; nothing is taken while a job runs.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDropEvent>
#include <QMimeData>
#include <QPushButton>
#include <QTreeWidget>
#include <QUrl>

#include "support/low_fast_movies_support.h"
#include "support/test_support.h"
#include "ui/avi_screen.h"
#include "ui/merge_dialog.h"
#include "ui/ui_test_support.h"

namespace zembrel::ui {
namespace {

// Drag enter, then drop, at the middle of `target`; whether the drop was
// accepted.
bool Drop(QWidget* target, const std::vector<std::string>& files) {
  // The events keep only a pointer to this object, so it has to live until both have been
  // delivered.
  QMimeData data;
  QList<QUrl> urls;
  for (const std::string& file : files)
    urls.append(QUrl::fromLocalFile(QString::fromStdString(file)));
  data.setUrls(urls);
  QPoint at = target->rect().center();
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  // Both answers count: a target that refuses the drag on entry gives false, whatever it does with
  // the drop that is sent after it.
  return enter.isAccepted() && drop.isAccepted();
}

const std::string& SavedProject() {
  // The project is written once, on first use, and shared from then on. Making it builds a window,
  // so the first call has to come after SetUp() has created the application.
  static zembrel::test::TempDir folder;
  static const std::string path = [] {
    std::string project = folder.File("dropped.ini");
    CMainDlg maker;
    test::RunAsMain(maker, [&] {
      maker.SelectMovie(true, zembrel::test::GetLowFastMovies().low);
      maker.SelectMovie(false, zembrel::test::GetLowFastMovies().fast);
      EXPECT_TRUE(maker.SaveProjectTo(project));
    });
    return project;
  }();
  return path;
}

// One drop on a new window, and which movies are open afterwards.
struct DropCase {
  const char* name;
  const char* target;  // "lowScreen", "fastScreen" or "window"
  std::vector<std::string> files;
  bool lowOpen;
  bool fastOpen;
  bool told;  // a message says why it was not taken
};

class DropTest : public ::testing::Test {
 protected:
  void SetUp() override { test::Application(); }
};

TEST_F(DropTest, TheWindowTakesAMovieOnItsScreenAndAProjectAnywhere) {
  const zembrel::test::LowFastMovies& movies = zembrel::test::GetLowFastMovies();
  zembrel::test::TempDir folder;
  std::string text = folder.File("notes.txt");
  zembrel::test::WriteFileBytes(text, {'h', 'i'});
  // The screen decides the role, not the file: the FAST movie dropped on the LOW screen opens as
  // LOW. Two AVIs on one screen are refused together; the first is not picked out. A project sets
  // both movies wherever it lands.
  const DropCase cases[] = {
      {"an AVI on the LOW screen", "lowScreen", {movies.fast}, true, false, false},
      {"an AVI on the FAST screen", "fastScreen", {movies.fast}, false, true, false},
      {"a project on the window", "window", {SavedProject()}, true, true, false},
      {"a project on a screen", "fastScreen", {SavedProject()}, true, true, false},
      {"an AVI beside the screens", "window", {movies.low}, false, false, true},
      {"two AVIs on a screen", "lowScreen", {movies.low, movies.fast}, false, false, true},
      {"a text file", "lowScreen", {text}, false, false, true},
  };
  for (const DropCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new window for each case, so an open movie can only come from this drop.
    CMainDlg window;
    test::ModalScript script;
    test::RunAsMain(window, [&] {
      QWidget* target =
          std::string(c.target) == "window" ? &window : window.findChild<QWidget*>(c.target);
      // True for the refused files too: the window accepts the drop and then explains in a message
      // why it did not take them. A drop during a job is different and is not accepted at all.
      EXPECT_TRUE(Drop(target, c.files));
      test::Pump();
    });
    EXPECT_EQ(window.LowMovie().IsOpen(), c.lowOpen);
    EXPECT_EQ(window.FastMovie().IsOpen(), c.fastOpen);
    ASSERT_EQ(script.unexpected.size(), c.told ? 1u : 0u);
    if (c.told) {
      // Compares the start of the message only, up to the first file's name; the reason that
      // follows is left open.
      EXPECT_EQ(script.unexpected[0].rfind("Not taken:\n" + c.files[0], 0), 0u);
    }
  }
  // The dropped movie is the screen's, as "Select" would make it.
  CMainDlg window;
  test::RunAsMain(window, [&] { Drop(window.findChild<QWidget*>("fastScreen"), {movies.low}); });
  EXPECT_EQ(window.FastMovie().GetFileName(), movies.low);
  std::string stored;
  EXPECT_TRUE(window.LiveSettings().GetString(kMovieSection, kFastFileKey, stored));
  EXPECT_EQ(stored, movies.low);
}

TEST_F(DropTest, NothingIsTakenWhileAJobRuns) {
  const zembrel::test::LowFastMovies& movies = zembrel::test::GetLowFastMovies();
  zembrel::test::TempDir folder;
  CMainDlg window;
  test::RunAsMain(window, [&] {
    window.SelectMovie(true, movies.low);
    window.SelectMovie(false, movies.fast);
    // These clicks mark a section up to the next key frame and add it as LOW, which gives the
    // final writer the one row it works on.
    for (const char* name : {"setStart", "nextKey", "setEnd", "addLow"}) {
      window.findChild<QPushButton*>(name)->click();
    }
    // Paused, the final writer holds before its first frame: the window stays busy.
    auto* priority = window.findChild<QComboBox*>("threadPriority");
    // The pause has to be set before the job starts, or so short a movie could be finished before
    // the drops below.
    window.OnPriorityChosen(priority->findText("Pause"));
    window.StartCreatingTo(folder.File("final.avi"));
    ASSERT_TRUE(window.IsBusy());
    EXPECT_FALSE(Drop(window.findChild<QWidget*>("lowScreen"), {movies.fast}));
    EXPECT_FALSE(Drop(&window, {SavedProject()}));
    // A refused drop must leave no trace: the project would have replaced the list, and the AVI
    // the LOW movie.
    EXPECT_EQ(window.LowMovie().GetFileName(), movies.low);
    EXPECT_EQ(window.List().RowCount(), 1);
    // Lets the held job run to its end. The same drop is then accepted, which shows that only the
    // job stood in its way.
    window.OnPriorityChosen(priority->findText("Normal"));
    EXPECT_TRUE(test::WaitUntilIdle(window));
    EXPECT_TRUE(Drop(window.findChild<QWidget*>("lowScreen"), {movies.fast}));
    EXPECT_EQ(window.LowMovie().GetFileName(), movies.fast);
  });
}

TEST_F(DropTest, AVIsDroppedOnTheMergeListAreAppendedInTheOrderGiven) {
  const zembrel::test::LowFastMovies& movies = zembrel::test::GetLowFastMovies();
  CMainDlg window;
  test::ModalScript script;
  std::vector<QString> rows;
  script.On<CMergeDlg>([&](CMergeDlg* dialog) {
    dialog->AddFiles({"/first.avi"});
    // In Qt's item views the viewport receives the drag and drop events, so the drop is sent there
    // and not to the list widget itself.
    QWidget* list = dialog->findChild<QTreeWidget*>("mergeList")->viewport();
    // The text file stands between the two movies to show that it is passed over while the rest is
    // still added. FAST stays ahead of LOW, so the order is that of the drop, and both come after
    // the row already present.
    EXPECT_TRUE(Drop(list, {movies.fast, "/notes.txt", movies.low}));
    for (int i = 0; i < dialog->RowCount(); ++i) rows.push_back(dialog->RowText(i));
    dialog->reject();
  });
  test::RunAsMain(window, [&] { window.findChild<QPushButton*>("mergeAvis")->click(); });
  EXPECT_TRUE(script.Finished());
  EXPECT_EQ(rows, (std::vector<QString>{"/first.avi", QString::fromStdString(movies.fast),
                                        QString::fromStdString(movies.low)}));
  // One message covers the whole drop and names only the file left out.
  ASSERT_EQ(script.unexpected.size(), 1u);
  EXPECT_EQ(script.unexpected[0],
            "Only AVI files can be merged; these were not added:\n/notes.txt");
}

}  // namespace
}  // namespace zembrel::ui
