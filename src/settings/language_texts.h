#pragma once

// The texts of the main window's controls, taken from an optional language
// file ("language.ini" beside the program) with a built-in default for each.
// Controls are reached through TextTarget, so the window registers its
// widgets and the tests register fakes.

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "settings/ini_file.h"

namespace zembrel {

class TextTarget {
 public:
  virtual ~TextTarget() = default;
  virtual std::string GetText() const = 0;
  virtual void SetText(const std::string& text) = 0;
};

// The language text replaces the control's text.
inline constexpr int kLanguageReplace = 1;
// The language text is appended, after one blank, to the control's own first text.
inline constexpr int kLanguageAppend = 2;

class CLanguageEntry {
 public:
  virtual ~CLanguageEntry() = default;

  TextTarget* control = nullptr;
  std::string defaultText;
  std::string section;
  std::string key;
  int mode = 0;
  std::string text;
  std::string firstText;
  bool firstTextTaken = false;
};

class CLanguageTexts {
 public:
  CLanguageTexts() = default;
  virtual ~CLanguageTexts() = default;
  CLanguageTexts(const CLanguageTexts&) = delete;
  CLanguageTexts& operator=(const CLanguageTexts&) = delete;

  // Loads `fileName` from the folder of the running program.
  bool LoadFromProgramFolder(const std::string& fileName);
  // False when the file cannot be read; there are then no language texts.
  bool Load(const std::string& path);

  // Creates or updates the control's entry; always true. A null control is
  // ignored (a widget the window does not have).
  bool Register(TextTarget* control, const std::string& defaultText, const std::string& section,
                const std::string& key, int mode);
  // Sets every registered control's text.
  void ApplyTexts();
  // The entry's text; empty for a control never registered.
  std::string GetText(const TextTarget* control) const;

 private:
  CIniFile store_;
  std::unordered_map<const TextTarget*, std::unique_ptr<CLanguageEntry>> entries_;
};

// The main window itself (its caption) in the table below.
inline constexpr int kMainWindowControlId = 0;

struct LanguageTableRow {
  std::string section;
  std::string key;
  int controlId;
  std::string defaultText;
  int mode;
};

// Every text of the main window that the language file can change, in
// registration order.
const std::vector<LanguageTableRow>& MainWindowLanguageTable();

// Registers every row of the table, in order, with the control `lookup` gives
// for its id.
void RegisterMainWindowTexts(CLanguageTexts& texts,
                             const std::function<TextTarget*(int controlId)>& lookup);

// The texts of Full Creation's ladder, in the language file's section
// "FULL_CREATION_DLG", by key: the rows' control ids are unused.
inline constexpr const char* kFullCreationSection = "FULL_CREATION_DLG";
const std::vector<LanguageTableRow>& FullCreationLanguageTable();
void RegisterFullCreationTexts(CLanguageTexts& texts,
                               const std::function<TextTarget*(const std::string& key)>& lookup);

// `folder`, "/", `fileName`, with every doubled separator reduced to one.
std::string JoinFolderAndFile(const std::string& folder, const std::string& fileName);
// The folder of the running executable; empty when it cannot be found.
std::string ProgramFolder();

}  // namespace zembrel
