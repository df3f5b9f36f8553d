#pragma once

// Numbers as text, the way the program's files, lists and command line hold
// them: always in the C locale (a decimal point, no grouping), whatever locale
// the program runs under. The window shows the user's separator on top of
// these (ui/number_text.h).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zembrel {

// --- Whole-text reads: the text is the number, with no white space ---------

// An optional sign ("+" or "-") and decimal digits: "42", "-7", "+0012".
// None for anything else ("", " 1", "1.0", "0x10") or beyond int64's range.
std::optional<int64_t> ReadInteger(std::string_view text);

// An optional sign and a decimal number with an optional point and exponent:
// "5", "-2.5", ".5", "5.", "1e3". Finite only: "inf", "nan", hexadecimal and
// what overflows (or underflows to no digit of precision) give none.
std::optional<double> ReadDecimal(std::string_view text);

// --- Leading reads: as atol and atof read in the C locale -----------------
// White space (" \t\n\v\f\r") is skipped, then an optional sign and as much of
// a number as follows; the rest of the text is ignored and no number gives 0.
// These are the rules every INI value and list cell has always been read by.

// Saturates at int64's ends. `end`, when given, receives the index just past
// the number's last digit (0 when the text begins with no number).
int64_t ReadLeadingInteger(std::string_view text, size_t* end = nullptr);
// As strtod reads: also hexadecimal ("0x1p3"), "inf", "infinity" and "nan";
// what overflows gives an infinity, what underflows 0 or a subnormal.
double ReadLeadingDecimal(std::string_view text);

// The C locale's white space, as the leading reads skip it.
bool IsNumberSpace(char c);

// --- Digits ---------------------------------------------------------------

// The shortest text that reads back as the same double ("0.1", "1e+300").
std::string ShortestText(double value);
// Fixed notation with `decimals` digits behind the point, as printf's "%.*f"
// gives them in the C locale: FixedText(0.5, 6) is "0.500000".
std::string FixedText(double value, int decimals);

}  // namespace zembrel
