/*
 * Finds a text for each control in an INI store and puts it there through TextTarget. The calls go
 * in the order load, register, apply: Register reads store_ at that moment and keeps the result in
 * the control's entry, and ApplyTexts hands out what the entries hold. A file loaded later changes
 * nothing until the controls are registered again. The two tables supply keys and default texts
 * for Register.
 */
#include "settings/language_texts.h"

#include <filesystem>
#include <system_error>

namespace zembrel {

bool CLanguageTexts::LoadFromProgramFolder(const std::string& fileName) {
  std::string folder = ProgramFolder();
  // JoinFolderAndFile would turn an empty folder into a path in the root folder, so this ends like
  // a failed Load instead.
  if (folder.empty()) {
    store_.Clear();
    return false;
  }
  return Load(JoinFolderAndFile(folder, fileName));
}

bool CLanguageTexts::Load(const std::string& path) {
  if (store_.Read(path)) return true;
  // A failed Read leaves the store as it was, so without this Register would still find the texts
  // of an earlier file.
  store_.Clear();
  return false;
}

// The entry holds the bare pointer and does not own the control, which must therefore live until
// the last ApplyTexts.
bool CLanguageTexts::Register(TextTarget* control, const std::string& defaultText,
                              const std::string& section, const std::string& key, int mode) {
  // Leaving before entries_ is touched keeps null controls out of the map, so ApplyTexts need not
  // check.
  if (!control) return true;
  std::unique_ptr<CLanguageEntry>& entry = entries_[control];
  if (!entry) entry = std::make_unique<CLanguageEntry>();
  entry->control = control;
  entry->defaultText = defaultText;
  entry->section = section;
  entry->key = key;
  entry->mode = mode;
  // A key present with an empty value still wins over the default.
  if (!store_.GetString(section, key, entry->text)) entry->text = defaultText;
  if (mode == kLanguageAppend) {
    // Taken once, so registering again does not append to an appended text.
    if (!entry->firstTextTaken) {
      entry->firstText = control->GetText();
      entry->firstTextTaken = true;
    }
    // First text "Main" and language text "Mine" give "Main Mine"; registering again with "Yours"
    // gives "Main Yours", even if the control shows "Main Mine" by then.
    entry->text = entry->firstText + " " + entry->text;
  }
  return true;
}

void CLanguageTexts::ApplyTexts() {
  for (auto& [control, entry] : entries_) {
    // An entry with another mode keeps its text for GetText, but its control is left alone. The
    // map is unordered, so controls are not set in registration order.
    if (entry->mode == kLanguageReplace || entry->mode == kLanguageAppend) {
      entry->control->SetText(entry->text);
    }
  }
}

std::string CLanguageTexts::GetText(const TextTarget* control) const {
  auto found = entries_.find(control);
  return found == entries_.end() ? std::string() : found->second->text;
}

const std::vector<LanguageTableRow>& MainWindowLanguageTable() {
  // Section and key must match the language file byte for byte; after a rename here, existing
  // files silently fall back to the default text.
  static const std::vector<LanguageTableRow> table = {
      {"TOP_WINDOW", "PersonalMainText", kMainWindowControlId, "", kLanguageAppend},
      {"MAIN_DLG", "About", 1018, "About", kLanguageReplace},
      {"MAIN_DLG", "MergeAVIs", 1069, "Merge AVIs", kLanguageReplace},
      {"MAIN_DLG", "Start", 1002, "Start Creation", kLanguageReplace},
      {"MAIN_DLG", "Reset", 1023, "Reset", kLanguageReplace},
      {"MAIN_DLG", "FullCreation", 1039, "Full Creation", kLanguageReplace},
      {"MAIN_DLG", "SelectLow", 1020, "Select \"low\" Movie", kLanguageReplace},
      {"MAIN_DLG", "SelectFast", 1021, "Select \"fast\" Movie", kLanguageReplace},
      {"MAIN_DLG", "LoadProject", 1022, "Load Project Settings", kLanguageReplace},
      {"MAIN_DLG", "SaveProject", 1019, "Save Project Settings", kLanguageReplace},
      {"MAIN_DLG", "StaticCommands", 1056, "Commands", kLanguageReplace},
      {"MAIN_DLG_MOVIE_CONTROL", "StaticMovieControl", 1058, "Movie Control", kLanguageReplace},
      {"MAIN_DLG_MOVIE_CONTROL", "StaticMoviePosition", 1059, "Movie Position", kLanguageReplace},
      {"MAIN_DLG_MOVIE_CONTROL", "First", 1012, "First", kLanguageReplace},
      {"MAIN_DLG_MOVIE_CONTROL", "Last", 1013, "Last", kLanguageReplace},
      {"MAIN_DLG_MOVIE_CONTROL", "PrevKey", 1006, "Prev Key", kLanguageReplace},
      {"MAIN_DLG_MOVIE_CONTROL", "NextKey", 1007, "Next Key", kLanguageReplace},
      {"MAIN_DLG_MOVIE_CONTROL", "Prev", 1004, "Prev", kLanguageReplace},
      {"MAIN_DLG_MOVIE_CONTROL", "Next", 1005, "Next", kLanguageReplace},
      {"MAIN_DLG_MOVIE_CONTROL", "SetStart", 1010, "Set Start", kLanguageReplace},
      {"MAIN_DLG_MOVIE_CONTROL", "SetEnd", 1011, "Set End", kLanguageReplace},
      {"MAIN_DLG_MOVIE_CONTROL", "AddLow", 1014, "Add as \"low\" part", kLanguageReplace},
      {"MAIN_DLG_MOVIE_CONTROL", "AddFast", 1015, "Add as \"fast\" part", kLanguageReplace},
      {"MAIN_DLG_MOVIE_CONTROL", "AutoCreateEncodingList", 1025, "Auto Create Encoding List",
       kLanguageReplace},
      {"MAIN_DLG_MOVIE_CONTROL", "StaticCurrentFrame", 1060, "CurrentFrame", kLanguageReplace},
      {"MAIN_DLG_MOVIE_CONTROL", "StaticStartFrame", 1061, "Start Frame", kLanguageReplace},
      {"MAIN_DLG_MOVIE_CONTROL", "StaticEndFrame", 1062, "End Frame", kLanguageReplace},
      {"MAIN_DLG_PREVIEW", "LowText", 1000, "Please select your DivX Movie encoded with LOW!!",
       kLanguageReplace},
      {"MAIN_DLG_PREVIEW", "FastText", 1003, "Please select your DivX Movie encoded with FAST!!",
       kLanguageReplace},
      {"MAIN_DLG_PREVIEW", "AVIScreen1", 1071, "AVI Screen 1 (Low)", kLanguageReplace},
      {"MAIN_DLG_PREVIEW", "AVIScreen2", 1063, "AVI Screen 2 (Fast)", kLanguageReplace},
  };
  return table;
}

void RegisterMainWindowTexts(CLanguageTexts& texts,
                             const std::function<TextTarget*(int controlId)>& lookup) {
  // This only fills the entries; the texts show once ApplyTexts runs.
  for (const LanguageTableRow& row : MainWindowLanguageTable()) {
    texts.Register(lookup(row.controlId), row.defaultText, row.section, row.key, row.mode);
  }
}

const std::vector<LanguageTableRow>& FullCreationLanguageTable() {
  // The id 0 equals kMainWindowControlId, so these rows must be looked up by key: by id, each
  // would name the main window.
  static const std::vector<LanguageTableRow> table = {
      {kFullCreationSection, "TwoCodecs", 0, "&Two codecs: Low- and Fast-Motion", kLanguageReplace},
      {kFullCreationSection, "Ladder", 0, "A &ladder of one codec", kLanguageReplace},
      {kFullCreationSection, "LadderCodec", 0, "Ladder &codec:", kLanguageReplace},
      {kFullCreationSection, "Quantizers", 0, "&Quantizers:", kLanguageReplace},
      {kFullCreationSection, "KeyFrames", 0, "&Key frames at most every:", kLanguageReplace},
      {kFullCreationSection, "TargetPsnr", 0, "Reach a &target PSNR:", kLanguageReplace},
      {kFullCreationSection, "SizeLimit", 0, "Fit in a &size limit:", kLanguageReplace},
      {kFullCreationSection, "ChooseFinal", 0, "Choose &Final AVI File", kLanguageReplace},
      {kFullCreationSection, "ChooseProject", 0, "Choose &Project File", kLanguageReplace},
  };
  return table;
}

void RegisterFullCreationTexts(CLanguageTexts& texts,
                               const std::function<TextTarget*(const std::string& key)>& lookup) {
  for (const LanguageTableRow& row : FullCreationLanguageTable()) {
    texts.Register(lookup(row.key), row.defaultText, row.section, row.key, row.mode);
  }
}

std::string JoinFolderAndFile(const std::string& folder, const std::string& fileName) {
  std::string path = folder + "/" + fileName;
  // Each pass drops one character and searches from the start, so longer runs shrink too:
  // "/app///a.ini" becomes "/app//a.ini", then "/app/a.ini".
  for (size_t doubled; (doubled = path.find("//")) != std::string::npos;) path.erase(doubled, 1);
  return path;
}

std::string ProgramFolder() {
  std::error_code error;
  // On Linux this link names the running executable, whatever the current directory is. The
  // error_code overload reports a failure without throwing.
  std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::string();
  return program.parent_path().string();
}

}  // namespace zembrel
