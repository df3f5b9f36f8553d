/*
 * Converts between double and text with the charconv functions, which report failure through an
 * error code and do not throw.
 */
#include "cli/number_text.h"

#include <charconv>
#include <cmath>

namespace zembrel::cli {

std::optional<double> ParseDecimal(const std::string& text) {
  // from_chars takes no leading "+"; users write one now and then.
  const char* first = text.data();
  const char* last = text.data() + text.size();
  if (first != last && *first == '+') {
    ++first;
    // Without this "+-5" would be read as -5, as from_chars accepts the minus behind the skipped
    // plus.
    if (first != last && *first == '-') return std::nullopt;
  }
  double value = 0;
  auto [end, error] = std::from_chars(first, last, value);
  // A leftover tail as in "5x" leaves end short of last; from_chars also reads "inf" and "nan",
  // which isfinite turns away.
  if (error != std::errc() || end != last || first == last || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

std::string FormatDouble(double value) {
  char text[64];
  auto [end, error] = std::to_chars(text, text + sizeof text, value);
  if (error != std::errc()) return "0";
  return std::string(text, end);
}

}  // namespace zembrel::cli
