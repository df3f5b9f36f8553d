/*
 * Checks an INI store from three sides: what reading a file puts into it, how typed values pass
 * through the text it keeps, and what writing leaves on disk. The read cases form a table; a
 * case's text is written to a file, read, and compared with the store's whole section map. Numbers
 * are set, looked at as text and read back, so both directions are pinned down. The failure tests
 * show that a failed read leaves the store alone and a failed write leaves the old file alone.
 */
#include "settings/ini_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <clocale>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace zembrel {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;
using Sections = CIniFile::SectionMap;

std::vector<uint8_t> Bytes(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

std::string Text(const std::vector<uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// The 16-bit little-endian form of 8-bit text, with the byte-order mark.
std::string Utf16Le(const std::string& text) {
  // Each 8-bit character becomes its own value and a zero byte: \xE9 is stored as E9 00, which is
  // U+00E9, and the reader must give back the single byte E9.
  std::string out = "\xFF\xFE";
  for (char c : text) {
    out += c;
    out += '\0';
  }
  return out;
}

// The iterator's order is unspecified, so the result suits comparison with lists of one name,
// which is how the write tests show that no temporary file stays behind.
std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

struct ReadCase {
  const char* name;
  std::string file;
  Sections expected;
};

const std::vector<ReadCase>& ReadCases() {
  using namespace std::string_literals;
  // Literals with a NUL inside carry the s suffix, as a plain literal would end at the first NUL.
  // A header without keys expects no section at all: [Empty] leaves no trace in the map.
  static const std::vector<ReadCase> cases = {
      {"BlanksAroundKeyAndValue", "  Key  =  some value  \n", {{"", {{"Key", "some value"}}}}},
      {"TabsAreNoBlanks", "\tKey=v\t\n", {{"", {{"\tKey", "v\t"}}}}},
      {"FirstEqualsSplits", "a=b=c", {{"", {{"a", "b=c"}}}}},
      {"EmptyKey", "=x", {{"", {{"", "x"}}}}},
      {"EmptyValue", "k=", {{"", {{"k", ""}}}}},
      {"SlashesInValue", "x=a//b", {{"", {{"x", "a//b"}}}}},
      {"CommentAfterBlanks", "// x=1\n  //y=2\nk=1", {{"", {{"k", "1"}}}}},
      {"KeysBeforeHeaderAndEmptyHeader",
       "k=1\n[S]\nj=2\n[]\nm=3",
       {{"", {{"k", "1"}, {"m", "3"}}}, {"S", {{"j", "2"}}}}},
      {"HeaderWithoutKeys", "[Empty]\n[S]\nk=v", {{"S", {{"k", "v"}}}}},
      {"ClosingBeforeOpening", "]x[\n]y[=1", {{"", {{"]y[", "1"}}}}},
      {"TextAroundHeader", "  x[A] B\nk=v", {{"A", {{"k", "v"}}}}},
      {"HeaderNameKeepsBlanks", "[ A ]\nk=v", {{" A ", {{"k", "v"}}}}},
      {"HeaderBeforeKey", "Name=[x]\nk=v", {{"x", {{"k", "v"}}}}},
      {"RepeatedKeyAndSection",
       "[S]\nk=1\nk=2\n[T]\nt=1\n[S]\nc=3",
       {{"S", {{"k", "2"}, {"c", "3"}}}, {"T", {{"t", "1"}}}}},
      {"CaseMatters",
       "[s]\nValue=1\nvalue=2\n[S]\nValue=3",
       {{"s", {{"Value", "1"}, {"value", "2"}}}, {"S", {{"Value", "3"}}}}},
      {"OtherLinesIgnored", "[S]\njunk\n\n   \nk=v\n", {{"S", {{"k", "v"}}}}},
      {"EmptyFile", "", {}},
      {"OneByte", "=", {}},
      {"CrLf", "[S]\r\nk=v\r\n\r\n", {{"S", {{"k", "v"}}}}},
      {"OnlyOneCrDropped", "k=v\r\r\n", {{"", {{"k", "v\r"}}}}},
      {"CrAloneStaysInLine", "k=v\rw=x\n", {{"", {{"k", "v\rw=x"}}}}},
      {"NulBytesAreText", "k=a\0b"s, {{"", {{"k", "a\0b"s}}}}},
      {"Utf16WithBom", Utf16Le("[S]\r\nk=v\xE9\r\n"), {{"S", {{"k", "v\xE9"}}}}},
      // U+0141 keeps its low byte 0x41.
      {"Utf16HighCharacter", "\xFF\xFEk\0=\0\x41\x01"s, {{"", {{"k", "A"}}}}},
      {"Utf16OddLength", "\xFF\xFEk\0=\0v"s, {{"", {{"k", "v"}}}}},
      {"BomOnly", "\xFF\xFE", {}},
  };
  return cases;
}

// GoogleTest finds this overload through the argument's namespace and prints the case's name
// instead of a byte dump of the struct.
void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }

class IniReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(IniReadTest, FileGivesStore) {
  TempDir dir;
  std::string path = dir.File("in.ini");
  WriteFileBytes(path, Bytes(GetParam().file));
  CIniFile store;
  // Seeded so that a Read that merges instead of replacing is caught: the expected maps do not
  // hold this key.
  store.SetString("old", "key", "gone after Read");
  ASSERT_TRUE(store.Read(path));
  EXPECT_EQ(store.Sections(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, IniReadTest, ::testing::ValuesIn(ReadCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(IniReadFailure, LeavesStoreUnchanged) {
  TempDir dir;
  std::string fifo = dir.File("fifo");
  // Nobody writes to this FIFO, so a plain blocking open would wait for ever; Read has to refuse
  // it without waiting.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string big = dir.File("big.ini");
  WriteFileBytes(big, Bytes("k=v\n"));
  // Stretches the file to one byte past the limit without writing that much data. It still begins
  // with a valid line, so a Read that took just the front part would change the store and fail the
  // test.
  ASSERT_EQ(truncate(big.c_str(), off_t(kIniFileSizeLimit) + 1), 0);
  for (const std::string& path : {dir.File("missing.ini"), dir.path(), fifo, big}) {
    CIniFile store;
    store.SetString("S", "k", "v");
    EXPECT_FALSE(store.Read(path)) << path;
    EXPECT_EQ(store.Sections(), (Sections{{"S", {{"k", "v"}}}})) << path;
  }
}

TEST(IniStore, MissingKeysLeaveOutputsAndCreateNoSection) {
  CIniFile store;
  store.SetString("S", "k", "5");
  std::string text = "before";
  int32_t number = 77;
  float real = 7.5f;
  EXPECT_FALSE(store.GetString("S", "K", text));
  EXPECT_FALSE(store.GetString("s", "k", text));
  EXPECT_FALSE(store.GetInt("T", "k", number));
  EXPECT_FALSE(store.GetFloat("S", "x", real));
  EXPECT_EQ(text, "before");
  EXPECT_EQ(number, 77);
  EXPECT_EQ(real, 7.5f);
  // A lookup must not insert the section it looks for, as operator[] on a std::map would.
  EXPECT_EQ(store.FindSection("T"), nullptr);
  EXPECT_EQ(store.Sections().size(), 1u);
}

TEST(IniStore, SetReplacesAndMergeOverwritesOnlyOtherKeys) {
  CIniFile store;
  store.SetString("S", "k", "1");
  store.SetString("S", "k", "2");
  store.SetString("S", "mine", "stays");
  CIniFile other;
  other.SetString("S", "k", "3");
  other.SetString("T", "t", "new");
  store.MergeFrom(other);
  EXPECT_EQ(store.Sections(),
            (Sections{{"S", {{"k", "3"}, {"mine", "stays"}}}, {"T", {{"t", "new"}}}}));
  store.Clear();
  EXPECT_TRUE(store.Sections().empty());
}

TEST(IniTyped, IntRoundTripsAsDecimal) {
  // The lowest value catches a parser that builds the digits as a positive number first:
  // 2147483648 does not fit an int32_t.
  for (int32_t value : {0, -1, 42, INT_MAX, INT_MIN}) {
    CIniFile store;
    store.SetInt("S", "k", value);
    std::string text;
    store.GetString("S", "k", text);
    EXPECT_EQ(text, std::to_string(value));
    int32_t back = 0;
    EXPECT_TRUE(store.GetInt("S", "k", back));
    EXPECT_EQ(back, value);
  }
}

TEST(IniTyped, FloatWrittenWithSixDecimals) {
  struct Case {
    float value;
    const char* text;
    float back;
  };
  // Six decimals bound the precision: 1.2345678 is rounded to 1.234568, and 1e-7 becomes 0.000000
  // and reads back as 0.
  for (const Case& c : {Case{0.5f, "0.500000", 0.5f}, Case{-3.f, "-3.000000", -3.f},
                        Case{1.2345678f, "1.234568", 1.234568f}, Case{0.f, "0.000000", 0.f},
                        Case{1e-7f, "0.000000", 0.f}, Case{250000.f, "250000.000000", 250000.f}}) {
    CIniFile store;
    store.SetFloat("S", "k", c.value);
    std::string text;
    store.GetString("S", "k", text);
    EXPECT_EQ(text, c.text);
    float back = 99;
    EXPECT_TRUE(store.GetFloat("S", "k", back));
    EXPECT_EQ(back, c.back) << c.text;
  }
}

TEST(IniTyped, GetIntReadsLikeAtol) {
  struct Case {
    const char* text;
    int32_t value;
  };
  // Values beyond the range stop at its ends: 99999999999 gives INT_MAX, where cutting it to 32
  // bits would give 1215752191. Byte A0 is a blank in some character sets but does not count as
  // one here; its literal is split because \xA03 would be read as one escape.
  for (const Case& c : {Case{"2.500000", 2}, Case{"12abc", 12}, Case{"abc", 0}, Case{"", 0},
                        Case{" \t-7", -7}, Case{"+5", 5}, Case{"00120", 120}, Case{"- 1", 0},
                        Case{"99999999999", INT_MAX}, Case{"-99999999999", INT_MIN},
                        Case{"\v\f3", 3}, Case{"0x10", 0}, Case{"1e3", 1}, Case{"+-5", 0},
                        Case{"\xA0"
                             "3",
                             0},
                        Case{"2147483647", INT_MAX}, Case{"-2147483648", INT_MIN}}) {
    CIniFile store;
    store.SetString("S", "k", c.text);
    int32_t value = 77;
    // True says that the key exists, not that its text is a number: "abc" and the empty text also
    // return true, with 0.
    EXPECT_TRUE(store.GetInt("S", "k", value));
    EXPECT_EQ(value, c.value) << c.text;
  }
}

TEST(IniTyped, GetFloatReadsLikeAtof) {
  struct Case {
    const char* text;
    float value;
  };
  // Hexadecimal text counts here: "0x10" is 16, while GetInt makes it 0. 1e100 fits a double but
  // not a float and gives infinity; 1e-50 is too small for a float and gives 0. A comma ends the
  // number, so "1,5" is 1.
  for (const Case& c :
       {Case{"1.5", 1.5f}, Case{"1,5", 1.f}, Case{" 2.5e1x", 25.f}, Case{"abc", 0.f},
        Case{"-0.25", -0.25f}, Case{"1e100", std::numeric_limits<float>::infinity()},
        Case{"-1e400", -std::numeric_limits<float>::infinity()}, Case{"1e-50", 0.f},
        Case{"\v\f.5", 0.5f}, Case{"5.", 5.f}, Case{"+7", 7.f}, Case{"+-1", 0.f},
        Case{"0x10", 16.f}, Case{"inf", std::numeric_limits<float>::infinity()},
        Case{"-Infinity", -std::numeric_limits<float>::infinity()}, Case{"", 0.f}}) {
    CIniFile store;
    store.SetString("S", "k", c.text);
    float value = 77;
    EXPECT_TRUE(store.GetFloat("S", "k", value));
    EXPECT_EQ(value, c.value) << c.text;
  }
  // NaN is unequal to itself, so it cannot stand in the table above, which compares with
  // EXPECT_EQ.
  CIniFile store;
  store.SetString("S", "k", "nan");
  float value = 0;
  EXPECT_TRUE(store.GetFloat("S", "k", value));
  EXPECT_TRUE(std::isnan(value));
}

// The window runs under the user's locale; a German one must not turn the
// decimal point into a comma on either side.
TEST(IniTyped, FloatsIgnoreTheLocale) {
  const char* german = nullptr;
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"}) {
    // For a name that is not installed setlocale returns null and changes nothing, so the
    // spellings are tried until one is accepted.
    if (std::setlocale(LC_ALL, name)) {
      german = name;
      break;
    }
  }
  if (!german) GTEST_SKIP() << "no German locale installed";
  CIniFile store;
  store.SetFloat("S", "k", 1.5f);
  std::string text;
  store.GetString("S", "k", text);
  float back = 0;
  store.GetFloat("S", "k", back);
  // The locale belongs to the whole process. It is put back before the checks, but after both the
  // write and the read have run under the German one.
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(text, "1.500000");
  EXPECT_EQ(back, 1.5f);
}

TEST(IniWrite, FormatIsCrLfWithEmptyLineAfterEachSection) {
  TempDir dir;
  std::string path = dir.File("out.ini");
  CIniFile store;
  store.SetInt("Slider", "Value", 0);
  store.SetString("Movie Settings", "Low-File", "/m/low.avi");
  store.SetString("Movie Settings", "Fast-File", "/m/fast.avi");
  ASSERT_TRUE(store.Write(path));
  // Sections and keys come out sorted by name, not in the order they were set: "Movie Settings"
  // before "Slider", "Fast-File" before "Low-File".
  EXPECT_EQ(Text(ReadFileBytes(path)),
            "[Movie Settings]\r\nFast-File=/m/fast.avi\r\nLow-File=/m/low.avi\r\n\r\n"
            "[Slider]\r\nValue=0\r\n\r\n");
}

TEST(IniWrite, EmptyStoreGivesEmptyFile) {
  TempDir dir;
  std::string path = dir.File("out.ini");
  WriteFileBytes(path, Bytes("[old]\r\nk=v\r\n"));
  ASSERT_TRUE(CIniFile().Write(path));
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(std::filesystem::file_size(path), 0u);
}

TEST(IniWrite, ReadGivesBackWhatWasWritten) {
  TempDir dir;
  std::string path = dir.File("out.ini");
  CIniFile store;
  // The texts are picked for what parsing could spoil: the nameless section, inner blanks, an
  // empty value, bytes above 7F, and // and = inside a value.
  store.SetString("", "before header", "v");
  store.SetString("Movie Settings", "Original-File", "C:\\movies\\a b.avi");
  store.SetString("Movie Settings", "Empty", "");
  store.SetFloat("Movie Settings", "Oracle Value", 1.5f);
  store.SetString("T\xB4", "k\xE9", "x//y=z");
  ASSERT_TRUE(store.Write(path));
  CIniFile back;
  ASSERT_TRUE(back.Read(path));
  EXPECT_EQ(back.Sections(), store.Sections());
  EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"out.ini"});
}

TEST(IniWrite, FailureLeavesOldFile) {
  TempDir dir;
  CIniFile store;
  store.SetString("S", "k", "v");
  EXPECT_FALSE(store.Write(dir.File("missing/out.ini")));
  // A directory in the way cannot be replaced by the file.
  std::string folder = dir.File("folder");
  std::filesystem::create_directory(folder);
  EXPECT_FALSE(store.Write(folder));
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"folder"});
}

// A full disk, here a file size limit: the write fails part way, and the
// project saved before must survive it whole.
TEST(IniWrite, SizeLimitLeavesOldFileAndNoTemporary) {
  TempDir dir;
  std::string path = dir.File("project.ini");
  const std::string old = "[S]\r\nk=old\r\n\r\n";
  WriteFileBytes(path, Bytes(old));
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // By default SIGXFSZ would kill the child at the limit. With the signal ignored, the write
    // call fails with an error that Write can report.
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    CIniFile store;
    store.SetString("S", "k", std::string(100000, 'x'));
    // The exit code is turned round: 0 means that Write failed as it should. _exit skips the exit
    // handlers and the flushing of buffered output that the child copied from the test process.
    _exit(store.Write(path) ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "Write reported success over the size limit";
  EXPECT_EQ(Text(ReadFileBytes(path)), old);
  EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"project.ini"});
}

TEST(IniText, ParseOfFormatKeepsPlainStores) {
  CIniFile store;
  store.SetString("A", "k", "v");
  // A nameless section and an empty value still count as content and must come back from the text.
  store.SetString("", "x", "");
  EXPECT_EQ(FormatIniText(CIniFile()), "");
  EXPECT_EQ(ParseIniText(FormatIniText(store)).Sections(), store.Sections());
}

}  // namespace
}  // namespace zembrel
