/*
 * Checks how the texts of a window's controls are exchanged for those of a language file. Load
 * reads the file, Register ties a control to a section, a key and a default text, and ApplyTexts
 * then writes to the controls; GetText looks up the text for a control without changing it. The
 * tests keep to the order of loading, registering and applying, with in-memory controls in place
 * of a real window. The last tests cover how the file's path is built and how the file is found in
 * the program's folder.
 */
#include "settings/language_texts.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "support/test_support.h"

namespace zembrel {
namespace {

using test::TempDir;
using test::WriteFileBytes;

// Holds its text in memory, so a test can set what the control shows before registration and read
// what ApplyTexts put there.
class FakeControl : public TextTarget {
 public:
  explicit FakeControl(std::string text = "") : text_(std::move(text)) {}
  std::string GetText() const override { return text_; }
  void SetText(const std::string& text) override { text_ = text; }

 private:
  std::string text_;
};

// The main window's controls, each with its template text.
class FakeMainWindow {
 public:
  // The caption needs its real text because the language text is appended to it. The others get a
  // marker, so a control that was never written to can be told from one that shows its default.
  FakeMainWindow() {
    controls_[kMainWindowControlId].SetText("Zembrel");
    for (const LanguageTableRow& row : MainWindowLanguageTable()) {
      if (row.controlId != kMainWindowControlId) controls_[row.controlId].SetText("template");
    }
  }
  // at() throws for an id that the table does not have, so a mistyped id in a test fails instead
  // of creating a new empty control.
  TextTarget* Control(int id) { return &controls_.at(id); }
  std::string Text(int id) const { return controls_.at(id).GetText(); }
  // The texts object receives pointers to this window's controls, so the window has to exist for
  // as long as ApplyTexts or GetText is called with them.
  void Register(CLanguageTexts& texts) {
    RegisterMainWindowTexts(texts, [this](int id) { return Control(id); });
  }

 private:
  // A std::map does not move its elements when others are added, so the pointers given out by
  // Control stay valid.
  std::map<int, FakeControl> controls_;
};

std::vector<uint8_t> Bytes(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

std::string Utf16Le(const std::string& text) {
  // Starts with the byte-order mark for little-endian 16-bit text; each character then follows
  // with a zero high byte, so 0xB4 becomes B4 00.
  std::string out = "\xFF\xFE";
  for (char c : text) {
    out += c;
    out += '\0';
  }
  return out;
}

TEST(LanguageTable, CaptionAppendsAndEveryControlOnce) {
  const auto& table = MainWindowLanguageTable();
  ASSERT_EQ(table.size(), 31u);
  EXPECT_EQ(table[0].section, "TOP_WINDOW");
  EXPECT_EQ(table[0].key, "PersonalMainText");
  EXPECT_EQ(table[0].controlId, kMainWindowControlId);
  EXPECT_EQ(table[0].mode, kLanguageAppend);
  std::set<int> ids;
  for (const LanguageTableRow& row : table) {
    // insert reports false for an id that is already in the set. Registering a control again
    // replaces its entry, so a doubled id would lose one of the two texts.
    EXPECT_TRUE(ids.insert(row.controlId).second) << row.controlId;
    // Comparing addresses singles out the first row without an index; this works because the loop
    // takes references and not copies.
    if (&row != &table[0]) {
      EXPECT_EQ(row.mode, kLanguageReplace) << row.key;
    }
  }
}

TEST(LanguageTexts, WithoutFileEveryControlShowsItsDefault) {
  CLanguageTexts texts;
  EXPECT_FALSE(texts.Load("/nonexistent/language.ini"));
  FakeMainWindow window;
  window.Register(texts);
  EXPECT_EQ(window.Text(1002), "template") << "Register alone changes no control";
  texts.ApplyTexts();
  // Appending puts a blank between the control's own text and the language text, so an empty
  // default leaves a blank at the end.
  EXPECT_EQ(window.Text(kMainWindowControlId), "Zembrel ");
  EXPECT_EQ(window.Text(1002), "Start Creation");
  EXPECT_EQ(window.Text(1060), "CurrentFrame");
  EXPECT_EQ(window.Text(1061), "Start Frame");
  EXPECT_EQ(window.Text(1062), "End Frame");
  EXPECT_EQ(window.Text(1020), "Select \"low\" Movie");
  EXPECT_EQ(window.Text(1015), "Add as \"fast\" part");
  EXPECT_EQ(texts.GetText(window.Control(1000)),
            "Please select your DivX Movie encoded with LOW!!");
  for (const LanguageTableRow& row : MainWindowLanguageTable()) {
    if (row.mode == kLanguageReplace) {
      EXPECT_EQ(window.Text(row.controlId), row.defaultText);
    }
  }
}

// Besides ordinary texts it has a key in the wrong case, about, which must not be taken for About,
// and an empty value for Reset, which must be.
const char* const kGermanFile =
    "// Zembrel auf Deutsch\r\n"
    "[TOP_WINDOW]\r\n"
    "PersonalMainText=Bob\xB4s Edition\r\n"
    "[MAIN_DLG]\r\n"
    "about=Info\r\n"
    "Start=Erstellen\r\n"
    "Reset=\r\n"
    "[MAIN_DLG_PREVIEW]\r\n"
    "LowText=Bitte den LOW-Film w\xE4hlen\r\n";

class LanguageFileTest : public ::testing::TestWithParam<bool> {};

// The same text is written in 8-bit and in 16-bit form, and a single set of expectations serves
// for both, so the encoding must make no difference after loading.
TEST_P(LanguageFileTest, FileTextsReplaceDefaults) {
  bool utf16 = GetParam();
  TempDir dir;
  std::string path = dir.File("language.ini");
  WriteFileBytes(path, Bytes(utf16 ? Utf16Le(kGermanFile) : std::string(kGermanFile)));
  CLanguageTexts texts;
  ASSERT_TRUE(texts.Load(path));
  FakeMainWindow window;
  window.Register(texts);
  texts.ApplyTexts();
  EXPECT_EQ(window.Text(kMainWindowControlId), "Zembrel Bob\xB4s Edition");
  EXPECT_EQ(window.Text(1018), "About") << "keys are case-sensitive";
  EXPECT_EQ(window.Text(1002), "Erstellen");
  EXPECT_EQ(window.Text(1023), "") << "an empty value wins over the default";
  EXPECT_EQ(window.Text(1069), "Merge AVIs");
  EXPECT_EQ(texts.GetText(window.Control(1000)), "Bitte den LOW-Film w\xE4hlen");
  EXPECT_EQ(texts.GetText(window.Control(1003)),
            "Please select your DivX Movie encoded with FAST!!");
}

INSTANTIATE_TEST_SUITE_P(Encodings, LanguageFileTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Utf16Le" : "EightBit"; });

TEST(LanguageTexts, AppendingTwiceDoesNotPileUp) {
  TempDir dir;
  std::string path = dir.File("language.ini");
  WriteFileBytes(path, Bytes("[TOP_WINDOW]\nPersonalMainText=Bob\n[S]\nk=one\n"));
  CLanguageTexts texts;
  ASSERT_TRUE(texts.Load(path));
  FakeControl caption("Zembrel");
  FakeControl button("template");
  // The second round registers the caption while it already shows "Zembrel Bob". The text must be
  // appended to the original "Zembrel", or the result would be "Zembrel Bob Bob". The button shows
  // "one" after the first round and falls back to its default when its new key is not in the file.
  for (int round = 0; round < 2; ++round) {
    texts.Register(&caption, "", "TOP_WINDOW", "PersonalMainText", kLanguageAppend);
    texts.Register(&button, "default", "S", round == 0 ? "k" : "missing", kLanguageReplace);
    texts.ApplyTexts();
  }
  EXPECT_EQ(caption.GetText(), "Zembrel Bob");
  EXPECT_EQ(button.GetText(), "default") << "a second registration updates the entry";
}

TEST(LanguageTexts, UnknownControlsGiveNothing) {
  CLanguageTexts texts;
  FakeControl stranger("own");
  EXPECT_EQ(texts.GetText(&stranger), "");
  // A null control is accepted without an error, and the ApplyTexts call further down must get by
  // without a control to write to.
  EXPECT_TRUE(texts.Register(nullptr, "x", "S", "k", kLanguageReplace));
  // A window without some of the controls registers the others.
  FakeControl start("template");
  RegisterMainWindowTexts(texts,
                          [&](int id) -> TextTarget* { return id == 1002 ? &start : nullptr; });
  texts.ApplyTexts();
  EXPECT_EQ(start.GetText(), "Start Creation");
  EXPECT_EQ(stranger.GetText(), "own");
}

TEST(LanguageTexts, FailedLoadLeavesNoTexts) {
  TempDir dir;
  std::string path = dir.File("language.ini");
  WriteFileBytes(path, Bytes("[MAIN_DLG]\nStart=Los\n"));
  CLanguageTexts texts;
  ASSERT_TRUE(texts.Load(path));
  // The path is a folder, so this load fails. It must also drop the texts of the successful load
  // before it, or the control would get "Los" instead of its default.
  EXPECT_FALSE(texts.Load(dir.path()));
  FakeControl start;
  texts.Register(&start, "Start Creation", "MAIN_DLG", "Start", kLanguageReplace);
  EXPECT_EQ(texts.GetText(&start), "Start Creation");
}

TEST(LanguageFilePath, DoubledSeparatorsCollapse) {
  EXPECT_EQ(JoinFolderAndFile("/opt/zembrel", "language.ini"), "/opt/zembrel/language.ini");
  EXPECT_EQ(JoinFolderAndFile("/opt//zembrel/", "language.ini"), "/opt/zembrel/language.ini");
  EXPECT_EQ(JoinFolderAndFile("/", "language.ini"), "/language.ini");
  // A separator is put between the two parts and runs of separators are then reduced to one,
  // however long they are: "a///" and "/x" give "a/x".
  EXPECT_EQ(JoinFolderAndFile("a///", "/x"), "a/x");
}

TEST(LanguageFilePath, ProgramFolderHoldsTheFile) {
  std::string folder = ProgramFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  // A name of this run's own, so that no real language.ini is touched.
  std::string name = "language_texts_test_" + std::to_string(getpid()) + ".ini";
  WriteFileBytes(folder + "/" + name, Bytes("[MAIN_DLG]\nStart=Los\n"));
  CLanguageTexts texts;
  bool loaded = texts.LoadFromProgramFolder(name);
  // Removed before the assertion, which would leave the test on failure and keep the file in the
  // program's folder. The last check needs it gone too.
  std::filesystem::remove(folder + "/" + name);
  ASSERT_TRUE(loaded);
  FakeControl start;
  texts.Register(&start, "Start Creation", "MAIN_DLG", "Start", kLanguageReplace);
  EXPECT_EQ(texts.GetText(&start), "Los");
  EXPECT_FALSE(texts.LoadFromProgramFolder(name));
}

}  // namespace
}  // namespace zembrel
