// `zembrel FILE...`: a project or the two movies open as their buttons open
// them; files that do not open, or that no button takes, are told and the
// window goes on; --help and --version answer without a display.

#include "ui/command_line.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "support/low_fast_movies_support.h"
#include "support/test_support.h"
#include "ui/ui_test_support.h"

namespace zembrel::ui {
namespace {

// Resolves a relative path against the current folder, whether or not the file exists, so the
// expected paths hold wherever the tests are started.
std::string Absolute(const std::string& path) {
  return QFileInfo(QString::fromStdString(path)).absoluteFilePath().toStdString();
}

// What ParseLaunchArguments should make of one argument list. usageError says only whether there
// is an error text; its wording is not compared.
struct ParseCase {
  QStringList arguments;
  bool help;
  bool version;
  bool usageError;
  std::vector<std::string> files;
};

// Options and files are gathered independently: "-h a.avi" asks for help and still lists the file,
// and an unknown option sets the error without losing the file after it. After "--" everything is
// a file, even "--help" and "-".
TEST(CommandLineTest, ArgumentsAreOptionsOrFilesInOrder) {
  const ParseCase cases[] = {
      {{}, false, false, false, {}},
      {{"--help"}, true, false, false, {}},
      {{"-h", "a.avi"}, true, false, false, {Absolute("a.avi")}},
      {{"--version"}, false, true, false, {}},
      {{"/m/low.avi", "rel/fast.avi"},
       false,
       false,
       false,
       {"/m/low.avi", Absolute("rel/fast.avi")}},
      {{"/p/project.INI"}, false, false, false, {"/p/project.INI"}},
      {{"--frobnicate", "/m/a.avi"}, false, false, true, {"/m/a.avi"}},
      {{"--", "--help", "-"}, false, false, false, {Absolute("--help"), Absolute("-")}},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.arguments.join(' ').toStdString());
    LaunchRequest request = ParseLaunchArguments(c.arguments);
    EXPECT_EQ(request.help, c.help);
    EXPECT_EQ(request.version, c.version);
    EXPECT_EQ(!request.usageError.empty(), c.usageError);
    EXPECT_EQ(request.files, c.files);
  }
}

class LaunchFilesTest : public ::testing::Test {
 protected:
  void SetUp() override { test::Application(); }
};

TEST_F(LaunchFilesTest, TwoMoviesAreSelectedLowThenFast) {
  const zembrel::test::LowFastMovies& movies = zembrel::test::GetLowFastMovies();
  CMainDlg window;
  test::ModalScript script;
  test::RunAsMain(window, [&] { OpenLaunchFiles(window, {movies.low, movies.fast}); });
  EXPECT_EQ(window.LowMovie().GetFileName(), movies.low);
  EXPECT_EQ(window.FastMovie().GetFileName(), movies.fast);
  // The FAST path must also reach the window's settings, not just the open movie.
  std::string stored;
  EXPECT_TRUE(window.LiveSettings().GetString(kMovieSection, kFastFileKey, stored));
  EXPECT_EQ(stored, movies.fast);
  // The script was told to expect nothing, so any message box shown while opening would be listed
  // here.
  EXPECT_TRUE(script.unexpected.empty());
}

TEST_F(LaunchFilesTest, AProjectLoadsAsLoadProjectSettingsDoes) {
  const zembrel::test::LowFastMovies& movies = zembrel::test::GetLowFastMovies();
  zembrel::test::TempDir folder;
  std::string project = folder.File("project.ini");
  {
    // The maker lives in a block of its own and is gone before the second window is made, which
    // leaves the project file as the source the test hands over for both movies.
    CMainDlg maker;
    test::RunAsMain(maker, [&] {
      maker.SelectMovie(true, movies.low);
      maker.SelectMovie(false, movies.fast);
      // ASSERT leaves only the lambda; the test goes on and then fails again at the checks on the
      // second window.
      ASSERT_TRUE(maker.SaveProjectTo(project));
    });
  }
  CMainDlg window;
  test::ModalScript script;
  test::RunAsMain(window, [&] { OpenLaunchFiles(window, {project}); });
  EXPECT_TRUE(window.LowMovie().IsOpen());
  EXPECT_TRUE(window.FastMovie().IsOpen());
  EXPECT_TRUE(script.unexpected.empty());
}

TEST_F(LaunchFilesTest, WhatDoesNotOpenIsToldAndTheWindowGoesOn) {
  const zembrel::test::LowFastMovies& movies = zembrel::test::GetLowFastMovies();
  zembrel::test::TempDir folder;
  std::string missing = folder.File("missing.avi");
  // One launch with the exact messages it should give, in order, and whether the FAST movie is
  // open afterwards.
  struct Case {
    const char* name;
    std::vector<std::string> files;
    std::vector<std::string> messages;
    bool fastOpen;
  };
  // The first case shows that a LOW movie that fails does not stop the FAST one from opening. In
  // the second the two movies open and just the third path is named as left over. In the third the
  // project follows a movie, so it is refused for its place: p.ini does not exist either, yet the
  // message is not about a missing file. With one movie taken, FAST stays closed.
  const Case cases[] = {
      {"a LOW movie that is not there",
       {missing, movies.fast},
       {"Failed to open AVI File: " + missing + "\r\n\r\ncannot open: No such file or directory"},
       true},
      {"three movies",
       {movies.low, movies.fast, movies.lowWithoutAudio},
       {"Zembrel opens one project file, or a LOW and a FAST movie. These were not opened:\n" +
        movies.lowWithoutAudio},
       true},
      {"a project after movies",
       {movies.low, folder.File("p.ini")},
       {"Zembrel opens one project file, or a LOW and a FAST movie. These were not opened:\n" +
        folder.File("p.ini")},
       false},
  };
  // Each case gets a new window and script, so neither open movies nor recorded messages carry
  // over to the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CMainDlg window;
    test::ModalScript script;
    test::RunAsMain(window, [&] {
      OpenLaunchFiles(window, c.files);
      test::Pump();
      EXPECT_TRUE(window.isVisible());
    });
    // Compares the whole list, so an extra message fails the case as much as a missing one.
    EXPECT_EQ(script.unexpected, c.messages);
    EXPECT_EQ(window.FastMovie().IsOpen(), c.fastOpen);
  }
}

TEST(CommandLineProgramTest, HelpAndVersionNeedNoDisplay) {
  // Runs the built program as a process of its own, because the variables have to be absent from
  // its environment at start.
  std::string program = std::string(ZEMBREL_BINARY_DIR) + "/zembrel";
  zembrel::test::CommandResult help = zembrel::test::Run("env -u DISPLAY -u QT_QPA_PLATFORM " +
                                                         zembrel::test::Quote(program) + " --help");
  EXPECT_EQ(help.exitCode, 0);
  // rfind with position 0 can match only at the start, so this tests a prefix without searching
  // the rest of the output.
  EXPECT_EQ(help.output.rfind("Usage: zembrel [PROJECT.ini | LOW.avi [FAST.avi]]", 0), 0u)
      << help.output;
  zembrel::test::CommandResult version =
      zembrel::test::Run("env -u DISPLAY " + zembrel::test::Quote(program) + " --version");
  EXPECT_EQ(version.exitCode, 0);
  zembrel::test::CommandResult cliVersion = zembrel::test::Run(
      zembrel::test::Quote(std::string(ZEMBREL_BINARY_DIR) + "/zembrel-cli") + " --version");
  // Cuts the 7 letters of "zembrel" off the window program's answer and puts "zembrel-cli" in
  // front: "zembrel 1.x" becomes "zembrel-cli 1.x". The two programs must therefore report the
  // same version, down to the line end.
  EXPECT_EQ("zembrel-cli" + version.output.substr(std::string("zembrel").size()),
            cliVersion.output);
  EXPECT_EQ(version.output.rfind("zembrel 1.", 0), 0u) << version.output;
  // The offscreen platform lets this run do without a display too, so the exit code 2 comes from
  // the unknown option.
  zembrel::test::CommandResult wrong =
      zembrel::test::Run(zembrel::test::Quote(program) + " -platform offscreen --frobnicate");
  EXPECT_EQ(wrong.exitCode, 2);
}

}  // namespace
}  // namespace zembrel::ui
