// What the window remembers between runs, in its own XDG configuration
// folder: the recent projects and each kind of file dialog's folder; and a
// settings file that is damaged or cannot be written changes nothing else.

#include "ui/desktop_settings.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QPushButton>
#include <filesystem>

#include "support/low_fast_movies_support.h"
#include "support/test_support.h"
#include "ui/ui_test_support.h"

namespace zembrel::ui {
namespace {

class DesktopSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::Application();
    // gtest builds a new fixture for each test, so config_ is a fresh folder and the settings of
    // one test, or of the user running it, do not reach another. It has to be set before the
    // window is created.
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config_.path()));
  }

  // The paths the "Recent Projects" menu offers, as the user opens it.
  static QStringList MenuPaths(CMainDlg& window) {
    auto* menu = window.findChild<QMenu*>("recentMenu");
    // Emitting the signal runs whatever is connected to it, without a real popup that would have
    // to be closed again.
    emit menu->aboutToShow();
    QStringList paths;
    for (QAction* action : menu->actions()) {
      // Disabled entries are left out, so only what the user can choose counts as a path.
      if (action->isEnabled()) paths.append(action->text());
    }
    return paths;
  }

  // Works on the entries as they stand and does not emit aboutToShow, so call MenuPaths() first. A
  // path that is not in the menu triggers nothing and is not reported here.
  static void Choose(CMainDlg& window, const QString& path) {
    for (QAction* action : window.findChild<QMenu*>("recentMenu")->actions()) {
      if (action->text() == path) action->trigger();
    }
  }

  zembrel::test::TempDir config_;
  zembrel::test::TempDir projects_;
};

TEST_F(DesktopSettingsTest, RecentProjectsSurviveARestartNewestFirst) {
  EXPECT_EQ(DesktopSettingsPath().toStdString(), config_.path() + "/zembrel/zembrel.conf");
  QString first = QString::fromStdString(projects_.File("first.ini"));
  QString second = QString::fromStdString(projects_.File("second.ini"));
  {
    // The end of this block destroys the window and plays the part of closing the program; the
    // next window knows only what was stored.
    CMainDlg window;
    test::RunAsMain(window, [&] {
      const zembrel::test::LowFastMovies& movies = zembrel::test::GetLowFastMovies();
      window.SelectMovie(true, movies.low);
      ASSERT_TRUE(window.SaveProjectTo(first.toStdString()));
      ASSERT_TRUE(window.SaveProjectTo(second.toStdString()));
      // Saving `first` again must move it to the front, not list it twice: first, then
      // second+first, then first+second, which is the order the menu shows below.
      ASSERT_TRUE(window.SaveProjectTo(first.toStdString()));
    });
  }
  EXPECT_TRUE(std::filesystem::exists(DesktopSettingsPath().toStdString()));
  CMainDlg window;
  test::ModalScript script;
  test::RunAsMain(window, [&] {
    EXPECT_EQ(MenuPaths(window), (QStringList{first, second}));
    // Choosing an entry does two things: it loads the project, seen by the open LOW movie, and it
    // moves the entry to the front.
    Choose(window, second);
    EXPECT_TRUE(window.LowMovie().IsOpen()) << "the project was loaded";
    EXPECT_EQ(MenuPaths(window), (QStringList{second, first}));
    // The entry outlives its file. Choosing it now must give one message and drop it from the
    // list, leaving only `second`.
    std::filesystem::remove(first.toStdString());
    Choose(window, first);
    test::Pump();
    EXPECT_EQ(MenuPaths(window), QStringList{second});
  });
  // Fatal, as the next line indexes the first message.
  ASSERT_EQ(script.unexpected.size(), 1u);
  EXPECT_EQ(script.unexpected[0], "The project file " + first.toStdString() +
                                      " is no longer there; it is taken off the Recent Projects "
                                      "list.");
}

TEST_F(DesktopSettingsTest, OnlyTheLastTenAreKept) {
  // Twelve names, 0 to 11, go in one after the other. The newest, 11, ends up in front and the
  // oldest two, 0 and 1, fall off, so 2 is last. The files are never created, so the list does not
  // depend on their existence.
  for (int i = 0; i < 12; ++i)
    AddRecentProject(QString::fromStdString(projects_.File(std::to_string(i) + ".ini")));
  QStringList recent = RecentProjects();
  ASSERT_EQ(recent.size(), kRecentProjectCount);
  EXPECT_EQ(recent.front().toStdString(), projects_.File("11.ini"));
  EXPECT_EQ(recent.back().toStdString(), projects_.File("2.ini"));
}

// Each kind of file dialog starts where the last one of its kind was left.
TEST_F(DesktopSettingsTest, AFileDialogStartsInTheFolderLastUsedForItsKind) {
  zembrel::test::TempDir movies;
  std::string project = projects_.File("p.ini");
  CMainDlg window;
  test::ModalScript script;
  QString movieFolder;
  QString projectFolder;
  test::RunAsMain(window, [&] {
    // Only the folder of this choice matters to the test: it is what the next dialog of the same
    // kind should start in.
    script.ChooseFile(project);
    window.findChild<QPushButton*>("loadProject")->click();
    // The folder can be read only while the dialog is open. Rejecting it afterwards means that
    // nothing more is loaded.
    script.On<QFileDialog>([&](QFileDialog* dialog) {
      projectFolder = dialog->directory().absolutePath();
      dialog->reject();
    });
    window.findChild<QPushButton*>("loadProject")->click();
    // Takes the path of a file and keeps its folder: from "x.avi" the next movie dialog starts in
    // the folder itself. The project folder stored above must not be affected.
    RememberFolder(FileKind::kMovie, QString::fromStdString(movies.File("x.avi")));
    script.On<QFileDialog>([&](QFileDialog* dialog) {
      movieFolder = dialog->directory().absolutePath();
      dialog->reject();
    });
    window.findChild<QPushButton*>("selectLow")->click();
  });
  EXPECT_TRUE(script.Finished());
  EXPECT_EQ(projectFolder.toStdString(), projects_.path());
  EXPECT_EQ(movieFolder.toStdString(), movies.path());
  // No oracle dialog was used, so its kind has no folder; the other two kinds do not stand in for
  // it.
  EXPECT_EQ(LastFolder(FileKind::kOracle), QString());
}

// `breakIt` receives the configuration root, not the settings file, so that a case can also spoil
// the folder the file belongs in.
struct BrokenSettings {
  const char* name;
  std::function<void(const std::string& config)> breakIt;
};

// The last case puts an ordinary file where the "zembrel" folder should be, so the folder cannot
// be created. Unlike removed write permission, this also works when the tests run as root.
const BrokenSettings kBroken[] = {
    {"damaged bytes",
     [](const std::string& config) {
       std::filesystem::create_directories(config + "/zembrel");
       std::vector<uint8_t> junk(100000, '[');
       // The data opens with a section name that is never closed, followed by a zero byte and
       // 0xFF; the rest of the 100000 bytes is one long run of brackets.
       const uint8_t start[] = {'[', 'r', 'e', 'c', 'e', 'n', 't', '\n', 0, 0xFF, '=', '\n'};
       std::copy(std::begin(start), std::end(start), junk.begin());
       zembrel::test::WriteFileBytes(config + "/zembrel/zembrel.conf", junk);
     }},
    {"wrong types",
     [](const std::string& config) {
       std::filesystem::create_directories(config + "/zembrel");
       // The syntax is valid here but the values are not: a serialised variant stands in place of
       // the list of paths, and a number in place of a folder. The doubled backslashes put the
       // escapes themselves into the file, for QSettings to decode.
       std::string text =
           "[recent]\nprojects=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x18)\n[folders]\nmovies=3\n";
       zembrel::test::WriteFileBytes(config + "/zembrel/zembrel.conf",
                                     std::vector<uint8_t>(text.begin(), text.end()));
     }},
    {"cannot be written: a file where its folder goes",
     [](const std::string& config) { zembrel::test::WriteFileBytes(config + "/zembrel", {'x'}); }},
};

TEST_F(DesktopSettingsTest, ABrokenSettingsFileDoesNotStopTheWindowNorTouchTheProjects) {
  for (const BrokenSettings& broken : kBroken) {
    SCOPED_TRACE(broken.name);
    // Each case has its own configuration folder, which takes the place of the fixture's. The
    // damage must be done before the window is built, so that the window meets it from the start.
    zembrel::test::TempDir config;
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config.path()));
    broken.breakIt(config.path());
    std::string project = projects_.File("kept.ini");
    CMainDlg window;
    test::RunAsMain(window, [&] {
      EXPECT_TRUE(window.isVisible());
      window.SelectMovie(true, zembrel::test::GetLowFastMovies().low);
      ASSERT_TRUE(window.SaveProjectTo(project));
      window.findChild<QPushButton*>("reset")->click();
      window.LoadProjectFrom(project);
      EXPECT_TRUE(window.LowMovie().IsOpen());
      // The result is ignored on purpose of the broken list: this only has to build the menu
      // without failing.
      MenuPaths(window);
    });
    // Also covers the number stored under "movies", which must not be taken for a folder.
    EXPECT_EQ(LastFolder(FileKind::kMovie).isEmpty(), true);
  }
}

}  // namespace
}  // namespace zembrel::ui
