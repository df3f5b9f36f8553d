#pragma once

// The settings store: sections of key/value texts, read from and written to
// INI-style files. Names, keys and values are 8-bit texts compared byte for
// byte. Used on its own (it depends only on avi/number_text for its numbers)
// by the project file, the language texts and the window's live settings.

#include <cstdint>
#include <string>
#include <unordered_map>

namespace zembrel {

// Larger files are refused by Read: settings files are a few KBytes, and a
// huge file is a mistake that must not be pulled into memory.
inline constexpr uint64_t kIniFileSizeLimit = 64ull * 1024 * 1024;

class CIniFile {
 public:
  using Section = std::unordered_map<std::string, std::string>;
  using SectionMap = std::unordered_map<std::string, Section>;

  CIniFile() = default;
  virtual ~CIniFile();
  CIniFile(const CIniFile&) = default;
  CIniFile& operator=(const CIniFile&) = default;

  void SetString(const std::string& section, const std::string& key, const std::string& value);
  // "%d".
  void SetInt(const std::string& section, const std::string& key, int32_t value);
  // Widened to double and written as "%f" ("0.500000"), whatever the locale.
  void SetFloat(const std::string& section, const std::string& key, float value);

  // False when the section or the key is missing; `value` is then untouched.
  bool GetString(const std::string& section, const std::string& key, std::string& value) const;
  // Converts like atol ("12abc" gives 12, "2.75" gives 2, no digits give 0);
  // values beyond the 32-bit range give its nearest end.
  bool GetInt(const std::string& section, const std::string& key, int32_t& value) const;
  // Converts like atof in the C locale and narrows to float.
  bool GetFloat(const std::string& section, const std::string& key, float& value) const;

  const Section* FindSection(const std::string& section) const;
  const SectionMap& Sections() const { return sections_; }

  // Sets every key of `other` into this store; keys only here stay.
  void MergeFrom(const CIniFile& other);
  void Clear();

  // Replaces the contents with the file's. False, with the store unchanged,
  // when the file cannot be opened or read, is no regular file or is larger
  // than kIniFileSizeLimit.
  bool Read(const std::string& path);
  // Writes the whole store (sections and keys sorted by name, CR LF lines).
  // The text goes to a new file beside `path` that replaces `path` only once it
  // is complete, so a failure (a full disk, a size limit) returns false and
  // leaves an earlier file as it was.
  virtual bool Write(const std::string& path) const;

 private:
  SectionMap sections_;
};

// The text form Write puts into the file.
std::string FormatIniText(const CIniFile& store);
// The store Read makes of a file's bytes.
CIniFile ParseIniText(const std::string& bytes);

}  // namespace zembrel
