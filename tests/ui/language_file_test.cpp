// The language file: "language.ini" beside the program changes the window's
// texts. The window reads it from the folder of the running executable, so
// each case runs a copy of this program in a folder of its own, which prints
// the window's texts.

#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

#include "support/test_support.h"
#include "ui/avi_screen.h"
#include "ui/ui_test_support.h"

namespace zembrel::ui {
namespace {

constexpr const char* kDumpVariable = "ZEMBREL_LANGUAGE_DUMP";

// In the copy: one line "text <what>=<text>" for each text of the window.
class DumpWindowTexts : public ::testing::Test {
 public:
  void TestBody() override {
    test::Application();
    CMainDlg window;
    auto print = [](const std::string& what, const QString& text) {
      std::printf("text %s=%s\n", what.c_str(), text.toUtf8().constData());
    };
    print("caption", window.windowTitle());
    for (auto* button : window.findChildren<QPushButton*>()) {
      print(button->objectName().toStdString(), button->text());
    }
    for (auto* label : window.findChildren<QLabel*>()) print("label", label->text());
    for (auto* box : window.findChildren<QGroupBox*>()) print("group", box->title());
    print("lowScreen", window.findChild<CAVIScreen*>("lowScreen")->PlaceholderText());
    std::fflush(stdout);
  }
};

// Only the copy, started with the variable set, has the dump to run.
const bool kDumpRegistered = [] {
  if (std::getenv(kDumpVariable)) {
    ::testing::RegisterTest("LanguageDump", "Texts", nullptr, nullptr, __FILE__, __LINE__,
                            []() -> ::testing::Test* { return new DumpWindowTexts; });
  }
  return true;
}();

using Texts = std::multimap<std::string, std::string>;

// The texts of the window in a copy of this program, beside `languageFile`'s
// bytes as language.ini (none when empty).
Texts WindowTexts(const std::string& languageFile) {
  zembrel::test::TempDir folder;
  std::string program = folder.File("zembrel_copy");
  std::filesystem::copy_file("/proc/self/exe", program);
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  if (!languageFile.empty()) {
    zembrel::test::WriteFileBytes(folder.File("language.ini"),
                                  {languageFile.begin(), languageFile.end()});
  }
  zembrel::test::CommandResult run =
      zembrel::test::Run(std::string(kDumpVariable) + "=1 QT_QPA_PLATFORM=offscreen " +
                         zembrel::test::Quote(program) + " --gtest_filter=LanguageDump.Texts");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  Texts texts;
  std::istringstream lines(run.output);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("text ", 0) != 0) continue;
    size_t equals = line.find('=');
    texts.emplace(line.substr(5, equals - 5), line.substr(equals + 1));
  }
  EXPECT_FALSE(texts.empty()) << run.output;
  return texts;
}

std::string Text(const Texts& texts, const std::string& what) {
  auto found = texts.find(what);
  return found == texts.end() ? "<none>" : found->second;
}

bool HasText(const Texts& texts, const std::string& what, const std::string& text) {
  auto [first, last] = texts.equal_range(what);
  for (auto it = first; it != last; ++it) {
    if (it->second == text) return true;
  }
  return false;
}

TEST(LanguageFileTest, WithoutTheFileEveryTextIsItsDefault) {
  Texts texts = WindowTexts("");
  EXPECT_EQ(Text(texts, "caption"), "Zembrel 1.4 ");
  EXPECT_EQ(Text(texts, "startCreating"), "Start Creation");
  EXPECT_EQ(Text(texts, "selectLow"), "Select \"low\" Movie");
  EXPECT_EQ(Text(texts, "lowScreen"), "Please select your DivX Movie encoded with LOW!!");
  for (const char* label : {"CurrentFrame", "Start Frame", "End Frame", "AVI Screen 1 (Low)"}) {
    EXPECT_TRUE(HasText(texts, "label", label)) << label;
  }
  EXPECT_TRUE(HasText(texts, "group", "Movie Control"));
}

TEST(LanguageFileTest, TheFileReplacesTextsByCaseSensitiveKeys) {
  Texts texts = WindowTexts(
      "[TOP_WINDOW]\r\n"
      "PersonalMainText=Testversion\r\n"
      "[MAIN_DLG]\r\n"
      "Start=Erstellen\r\n"
      "Reset=Zur\xFC"
      "cksetzen\r\n"  // Windows-1252
      "about=Info\r\n"
      "MergeAVIs=\r\n"
      "StaticCommands=Befehle\r\n"
      "[MAIN_DLG_MOVIE_CONTROL]\r\n"
      "Next=Weiter\r\n"
      "StaticCurrentFrame=Bild:\r\n"
      "[MAIN_DLG_PREVIEW]\r\n"
      "LowText=Bitte LOW w\xE4hlen\r\n");
  EXPECT_EQ(Text(texts, "caption"), "Zembrel 1.4 Testversion");
  EXPECT_EQ(Text(texts, "startCreating"), "Erstellen");
  EXPECT_EQ(Text(texts, "reset"), "Zur\u00FCcksetzen");
  EXPECT_EQ(Text(texts, "about"), "About");  // the key is "About"
  EXPECT_EQ(Text(texts, "mergeAvis"), "");   // present and empty
  EXPECT_EQ(Text(texts, "next"), "Weiter");
  EXPECT_EQ(Text(texts, "prev"), "Prev");
  EXPECT_EQ(Text(texts, "lowScreen"), "Bitte LOW w\u00E4hlen");
  EXPECT_TRUE(HasText(texts, "label", "Bild:"));
  EXPECT_TRUE(HasText(texts, "group", "Befehle"));
}

}  // namespace
}  // namespace zembrel::ui
