/*
 * Checks the conversion of messages to UTF-8, where well-formed UTF-8 sequences pass unchanged and
 * other high bytes are read one by one as Windows-1252, against the plain Windows-1252 conversion,
 * which reads every byte that way and can be reversed.
 */
#include "media/text_encoding.h"

#include <gtest/gtest.h>

namespace zembrel {
namespace {

struct MessageCase {
  const char* name;
  std::string message;
  std::string utf8;
};

// The program's words are Windows-1252, the file names in them UTF-8.
TEST(TextEncodingTest, AMessageKeepsItsFileNamesAndReadsItsOwnWords) {
  const MessageCase cases[] = {
      {"plain", "Waiting!", "Waiting!"},
      {"a UTF-8 name", "Failed to open AVI File: /m/caf\xC3\xA9.avi",
       "Failed to open AVI File: /m/caf\xC3\xA9.avi"},
      {"own accent and a UTF-8 name", "Can\xB4t write the project file /p/\xE2\x82\xAC.ini",
       "Can\xC2\xB4t write the project file /p/\xE2\x82\xAC.ini"},
      {"own umlaut",
       "Info \xFC"
       "ber Zembrel 1.4",
       "Info \xC3\xBC"
       "ber Zembrel 1.4"},
      {"four-byte sequence", "/\xF0\x9F\x8E\xAC.avi", "/\xF0\x9F\x8E\xAC.avi"},
      {"a lone lead byte at the end", "x\xC3", "x\xC3\x83"},
      {"an overlong form", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
      {"a surrogate", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
      {"Windows-1252's euro", "5 \x80", "5 \xE2\x82\xAC"},
  };
  for (const MessageCase& c : cases) EXPECT_EQ(MessageToUtf8(c.message), c.utf8) << c.name;
}

TEST(TextEncodingTest, TheLanguageFilesTextsStayWindows1252) {
  // As UTF-8, C3 A9 would be a single letter; here each byte is a character of its own and becomes
  // two bytes, four in all.
  EXPECT_EQ(Cp1252ToUtf8("caf\xC3\xA9"), "caf\xC3\x83\xC2\xA9");
  EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8("Can\xB4t \x80")), "Can\xB4t \x80");
}

}  // namespace
}  // namespace zembrel
