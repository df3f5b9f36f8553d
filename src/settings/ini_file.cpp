/*
 * Keeps settings as strings under a section and a key, and reads and writes them as INI text. Read
 * loads the whole file, and ParseIniText turns it into characters, lines, and then headers and key
 * lines; the store is replaced only once the file has been read, so a failed Read leaves it
 * unchanged. Numbers are converted to and from strings at the setters and getters. Write formats
 * the store and puts the text in place through a temporary file and a rename.
 */
#include "settings/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <limits>
#include <optional>
#include <vector>

#include "avi/number_text.h"

namespace zembrel {
namespace {

// --- Conversions -----------------------------------------------------------

float NarrowToFloat(double value) {
  // Out of float's range the conversion itself is undefined; infinity is what
  // the hardware would give.
  if (value > std::numeric_limits<float>::max()) return std::numeric_limits<float>::infinity();
  if (value < -std::numeric_limits<float>::max()) return -std::numeric_limits<float>::infinity();
  return float(value);
}

// --- Parsing ---------------------------------------------------------------

// A file starting with the 16-bit little-endian byte-order mark keeps the low
// byte of each two-byte unit; any other file is taken byte by byte.
std::string DecodeCharacters(const std::string& bytes) {
  bool utf16 = uint8_t(bytes[0]) == 0xFF && uint8_t(bytes[1]) == 0xFE;
  if (!utf16) return bytes;
  std::string characters;
  characters.reserve(bytes.size() / 2);
  // Starts after the mark and steps by two: FF FE 61 00 3D 00 gives "a=".
  for (size_t i = 2; i < bytes.size(); i += 2) characters += bytes[i];
  return characters;
}

// Lines end at LF; a CR right before the LF goes with it, any other CR stays.
std::vector<std::string> SplitLines(const std::string& characters) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : characters) {
    if (c != '\n') {
      line += c;
      continue;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    // A moved-from string has no specified content, so it is cleared before the next line is
    // gathered.
    line.clear();
  }
  // What follows the last LF is a line too, empty when the file ends in LF. A CR at its end stays,
  // as no LF follows it.
  lines.push_back(std::move(line));
  return lines;
}

// Blanks are the space character only; tabs are part of the text.
std::string TrimBlanks(const std::string& text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return std::string();
  size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

// The brackets may stand anywhere in the line, and the name between them is not trimmed: "x [a] y"
// gives "a", "[ a ]" gives " a ", and "[]" gives the empty name.
std::optional<std::string> ParseSectionLine(const std::string& line) {
  size_t open = line.find('[');
  size_t close = line.find(']');
  if (open == std::string::npos || close == std::string::npos || open > close) return std::nullopt;
  return line.substr(open + 1, close - open - 1);
}

// Splits at the first '=', so "a = b=c" gives the key "a" and the value "b=c". Either side may be
// empty.
bool ParseKeyLine(const std::string& line, std::string& key, std::string& value) {
  size_t equals = line.find('=');
  if (equals == std::string::npos) return false;
  key = TrimBlanks(line.substr(0, equals));
  value = TrimBlanks(line.substr(equals + 1));
  return true;
}

bool IsSkipped(const std::string& line) { return line.empty() || line.starts_with("//"); }

// --- Files -----------------------------------------------------------------

class FileDescriptor {
 public:
  // Takes ownership of `fd`; a negative one, from a failed open, is kept so that the caller can
  // test it with get().
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  // Closes now; false when the close itself fails (delayed write errors).
  bool Close() {
    // Forgotten before the close, so that the destructor does not close the number again when it
    // may already belong to another file.
    int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

std::optional<std::string> ReadWholeFile(const std::string& path) {
  // O_NONBLOCK keeps the open from hanging on a FIFO without a writer; the regular-file test below
  // then turns it away.
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (file.get() < 0) return std::nullopt;
  struct stat info;
  if (fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  if (uint64_t(info.st_size) > kIniFileSizeLimit) return std::nullopt;
  std::string bytes;
  bytes.reserve(size_t(info.st_size));
  char chunk[65536];
  for (;;) {
    ssize_t n = ::read(file.get(), chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    // The end of the file ends the loop, not st_size, which only rules out files too large and
    // sizes the buffer.
    if (n == 0) return bytes;
    // The file may have grown since fstat.
    if (bytes.size() + size_t(n) > kIniFileSizeLimit) return std::nullopt;
    bytes.append(chunk, size_t(n));
  }
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write of nothing counts as a failure, since trying again could loop for ever.
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

// A new file beside `path`, created with the rights a plain create would give.
int CreateTemporaryBeside(const std::string& path, std::string& temporaryPath) {
  // The process id and the counter keep names apart between processes and threads. O_EXCL refuses
  // a name that exists, left over perhaps from an earlier process, and the next count is tried;
  // other errors end the search at once.
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporaryPath = path + ".tmp" + std::to_string(getpid()) + "_" + std::to_string(counter++);
    int fd = ::open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

bool WriteFileReplacing(const std::string& path, const std::string& text) {
  std::string temporaryPath;
  FileDescriptor file(CreateTemporaryBeside(path, temporaryPath));
  if (file.get() < 0) return false;
  // Synced before the rename, so that the new name does not reach the disk ahead of the contents.
  bool written = WriteAll(file.get(), text) && fsync(file.get()) == 0;
  // Closed even when the write failed, and before the rename, because a close can still report a
  // write error.
  bool closed = file.Close();
  if (written && closed && ::rename(temporaryPath.c_str(), path.c_str()) == 0) return true;
  ::unlink(temporaryPath.c_str());
  return false;
}

}  // namespace

CIniFile::~CIniFile() { Clear(); }

// Makes the section if there is none, and replaces the value of a key already there.
void CIniFile::SetString(const std::string& section, const std::string& key,
                         const std::string& value) {
  sections_[section][key] = value;
}

void CIniFile::SetInt(const std::string& section, const std::string& key, int32_t value) {
  SetString(section, key, std::to_string(value));
}

void CIniFile::SetFloat(const std::string& section, const std::string& key, float value) {
  SetString(section, key, FixedText(double(value), 6));
}

const CIniFile::Section* CIniFile::FindSection(const std::string& section) const {
  auto found = sections_.find(section);
  return found == sections_.end() ? nullptr : &found->second;
}

// `value` is written only when the key is found, so a caller can put a default in it beforehand.
// GetInt and GetFloat keep the same rule.
bool CIniFile::GetString(const std::string& section, const std::string& key,
                         std::string& value) const {
  const Section* keys = FindSection(section);
  if (!keys) return false;
  auto found = keys->find(key);
  if (found == keys->end()) return false;
  value = found->second;
  return true;
}

bool CIniFile::GetInt(const std::string& section, const std::string& key, int32_t& value) const {
  std::string text;
  if (!GetString(section, key, text)) return false;
  // A number beyond the 32-bit range becomes the nearest end of it instead of wrapping.
  value = int32_t(std::clamp<int64_t>(ReadLeadingInteger(text), INT32_MIN, INT32_MAX));
  return true;
}

bool CIniFile::GetFloat(const std::string& section, const std::string& key, float& value) const {
  std::string text;
  if (!GetString(section, key, text)) return false;
  value = NarrowToFloat(ReadLeadingDecimal(text));
  return true;
}

// Where both have a key the value from `other` wins; keys that only this store has stay.
void CIniFile::MergeFrom(const CIniFile& other) {
  for (const auto& [section, keys] : other.sections_) {
    for (const auto& [key, value] : keys) SetString(section, key, value);
  }
}

void CIniFile::Clear() { sections_.clear(); }

bool CIniFile::Read(const std::string& path) {
  std::optional<std::string> bytes = ReadWholeFile(path);
  if (!bytes) return false;
  *this = ParseIniText(*bytes);
  return true;
}

bool CIniFile::Write(const std::string& path) const {
  return WriteFileReplacing(path, FormatIniText(*this));
}

CIniFile ParseIniText(const std::string& bytes) {
  CIniFile store;
  // DecodeCharacters looks at the first two bytes without checking the size.
  if (bytes.size() < 2) return store;
  // Keys before the first header go under the empty section name, which FormatIniText writes as
  // "[]" and which parses back to the same name.
  std::string section;
  for (const std::string& rawLine : SplitLines(DecodeCharacters(bytes))) {
    std::string line = TrimBlanks(rawLine);
    if (IsSkipped(line)) continue;
    // Headers are tried before keys, so a line with '[' before ']' is a header even if it has an
    // '='.
    if (std::optional<std::string> header = ParseSectionLine(line)) {
      section = *header;
      continue;
    }
    std::string key, value;
    // A line without '=' is dropped. A section that appears twice is merged, and the last value of
    // a repeated key stays.
    if (ParseKeyLine(line, key, value)) store.SetString(section, key, value);
  }
  return store;
}

std::string FormatIniText(const CIniFile& store) {
  // Sorted, so that saving the same project twice gives the same file.
  std::vector<const CIniFile::SectionMap::value_type*> sections;
  // Pointers to the store's own entries are sorted, not copies; they hold because the store does
  // not change here.
  for (const auto& section : store.Sections()) sections.push_back(&section);
  // Names compare byte by byte, so "B" comes before "a".
  std::sort(sections.begin(), sections.end(),
            [](const auto* a, const auto* b) { return a->first < b->first; });
  std::string text;
  for (const auto* section : sections) {
    text += "[" + section->first + "]\r\n";
    std::vector<const CIniFile::Section::value_type*> keys;
    for (const auto& key : section->second) keys.push_back(&key);
    std::sort(keys.begin(), keys.end(),
              [](const auto* a, const auto* b) { return a->first < b->first; });
    // Values are written as they are, without quoting: blanks at their ends are trimmed when the
    // text is parsed again.
    for (const auto* key : keys) text += key->first + "=" + key->second + "\r\n";
    text += "\r\n";
  }
  return text;
}

}  // namespace zembrel
