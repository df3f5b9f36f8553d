// The number texts of the files, lists and command line: every read as a
// table of texts, the digits made, and all of it again under a German locale,
// whose decimal comma the C library's reads and printf would follow.

#include "avi/number_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <locale>
#include <vector>

namespace zembrel {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

struct WholeCase {
  const char* text;
  std::optional<double> decimal;
  std::optional<int64_t> integer;
};

const WholeCase kWholeCases[] = {
    {"5", 5, 5},
    {"-7", -7, -7},
    {"+0012", 12, 12},
    {"-2.5", -2.5, {}},
    {"+2.5", 2.5, {}},
    {".5", 0.5, {}},
    {"5.", 5, {}},
    {"1e3", 1000, {}},
    {"1E3", 1000, {}},
    {"+1e-3", 0.001, {}},
    {"-0", 0, 0},
    {"", {}, {}},
    {"+", {}, {}},
    {"-", {}, {}},
    {".", {}, {}},
    {" 5", {}, {}},
    {"5 ", {}, {}},
    {"\t5", {}, {}},
    {"+-5", {}, {}},
    {"-+5", {}, {}},
    {"--5", {}, {}},
    {"++5", {}, {}},
    {"1,5", {}, {}},
    {"1e", {}, {}},
    {"5 dB", {}, {}},
    {"inf", {}, {}},
    {"-inf", {}, {}},
    {"infinity", {}, {}},
    {"nan", {}, {}},
    {"0x10", {}, {}},
    {"1e400", {}, {}},
    {"-1e400", {}, {}},
    {"1e-400", {}, {}},  // no digit of precision left
    {"1e-310", 1e-310, {}},
    {"9223372036854775807", 9223372036854775807.0, kMax},
    {"9223372036854775808", 9223372036854775808.0, {}},
    {"-9223372036854775808", -9223372036854775808.0, kMin},
    {"-9223372036854775809", -9223372036854775809.0, {}},
};

struct LeadingCase {
  const char* text;
  double decimal;
  int64_t integer;
  size_t integerEnd;
};

const LeadingCase kLeadingCases[] = {
    {"12abc", 12, 12, 2},
    {" \t\n\v\f\r-7x", -7, -7, 8},
    {"+5", 5, 5, 2},
    {"00120", 120, 120, 5},
    {"2.75", 2.75, 2, 1},
    {" 2.5e1x", 25, 2, 2},
    {"1,5", 1, 1, 1},
    {"1e3", 1000, 1, 1},
    {".5", 0.5, 0, 0},
    {"5.", 5, 5, 1},
    {"abc", 0, 0, 0},
    {"", 0, 0, 0},
    {"   ", 0, 0, 0},
    {"- 1", 0, 0, 0},
    {"+-5", 0, 0, 0},
    {"--5", 0, 0, 0},
    {"\xA0"
     "3",
     0, 0, 0},  // a no-break space is no white space of the C locale
    {"0x10", 16, 0, 1},
    {"0x1p3", 8, 0, 1},
    {"inf", kInf, 0, 0},
    {"-Infinity", -kInf, 0, 0},
    {"1e400", kInf, 1, 1},
    {"-1e400", -kInf, -1, 2},
    {"1e-400", 0, 1, 1},
    {"99999999999999999999", 1e20, kMax, 20},
    {"-99999999999999999999", -1e20, kMin, 21},
};

void CheckReads() {
  for (const WholeCase& c : kWholeCases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    EXPECT_EQ(ReadDecimal(c.text), c.decimal);
    EXPECT_EQ(ReadInteger(c.text), c.integer);
  }
  for (const LeadingCase& c : kLeadingCases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    EXPECT_EQ(ReadLeadingDecimal(c.text), c.decimal);
    size_t end = 99;
    EXPECT_EQ(ReadLeadingInteger(c.text, &end), c.integer);
    EXPECT_EQ(end, c.integerEnd);
  }
  EXPECT_TRUE(std::isnan(ReadLeadingDecimal("nan")));
  EXPECT_TRUE(std::isnan(ReadLeadingDecimal(" -nan(1)")));
  // Only the view is read, not what follows it in memory.
  std::string_view head = std::string_view("12345").substr(0, 2);
  EXPECT_EQ(ReadLeadingInteger(head), 12);
  EXPECT_EQ(ReadLeadingDecimal(head), 12);
  EXPECT_EQ(ReadInteger(head), 12);
}

struct FixedCase {
  double value;
  int decimals;
  const char* text;
};

const FixedCase kFixedCases[] = {
    {0.5, 6, "0.500000"},        {-3, 6, "-3.000000"}, {1e-7, 6, "0.000000"},
    {48.66, 1, "48.7"},          {-3, 0, "-3"},        {2.5, 0, "2"},
    {123456.5, 3, "123456.500"}, {kInf, 2, "inf"},     {-kInf, 2, "-inf"},
};

void CheckDigits() {
  for (const FixedCase& c : kFixedCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FixedText(c.value, c.decimals), c.text);
    // printf agrees where the locale has a decimal point.
    if (std::string_view(std::localeconv()->decimal_point) == ".") {
      char printed[64];
      std::snprintf(printed, sizeof printed, "%.*f", c.decimals, c.value);
      EXPECT_EQ(printed, FixedText(c.value, c.decimals));
    }
  }
  // The largest double, in full, and more decimals than any double has.
  EXPECT_EQ(FixedText(std::numeric_limits<double>::max(), 2).size(), 309u + 3);
  EXPECT_EQ(FixedText(-std::numeric_limits<double>::max(), 1000).size(), 1u + 309 + 1 + 100);
  EXPECT_EQ(ShortestText(0.1), "0.1");
  EXPECT_EQ(ShortestText(-2.5), "-2.5");
  EXPECT_EQ(ShortestText(5), "5");
  EXPECT_EQ(ShortestText(1e300), "1e+300");
  for (double value :
       {0.1, 1.0 / 3, -2.5e-308, 4.9e-324, 1.7976931348623157e308, 40.123456789, 1234567890123.0}) {
    SCOPED_TRACE(value);
    EXPECT_EQ(ReadDecimal(ShortestText(value)), value);
    EXPECT_EQ(ReadLeadingDecimal(ShortestText(value)), value);
  }
}

TEST(NumberText, ReadsInTheCLocale) { CheckReads(); }

TEST(NumberText, DigitsInTheCLocale) { CheckDigits(); }

// The window runs under the user's locale; a German one writes "0,5" through
// printf and reads "0,5" through atof. The texts of files do not follow it.
class GermanLocale : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"}) {
      if (std::setlocale(LC_ALL, name)) return;
    }
    GTEST_SKIP() << "no German locale installed (scripts/setup.sh makes one)";
  }
  void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

TEST_F(GermanLocale, ReadsAndDigitsDoNotFollowIt) {
  // The locale is in force: the C library's own read and printf follow it.
  ASSERT_EQ(std::strtod("0,5", nullptr), 0.5);
  char printed[16];
  std::snprintf(printed, sizeof printed, "%.1f", 0.5);
  ASSERT_STREQ(printed, "0,5");
  CheckReads();
  CheckDigits();
}

// A C++ locale made here, with a comma and grouping, set as the global one.
struct CommaPunctuation : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  std::string do_grouping() const override { return "\3"; }
};

TEST(NumberText, AGlobalCppLocaleDoesNotMatter) {
  std::locale before =
      std::locale::global(std::locale(std::locale::classic(), new CommaPunctuation));
  CheckReads();
  CheckDigits();
  std::locale::global(before);
}

}  // namespace
}  // namespace zembrel
