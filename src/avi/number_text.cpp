#include "avi/number_text.h"

#include <locale.h>
#include <stdlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace zembrel {
namespace {

// The window runs under the user's locale (a German one writes "0,5"); the
// C library's reads follow it unless told otherwise.
locale_t CLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
  return locale;
}

// from_chars takes a "-" but no "+"; the users of these reads write one now
// and then. A "+" followed by another sign is no number.
const char* SkipPlus(const char* first, const char* last) {
  if (first == last || *first != '+') return first;
  ++first;
  return first != last && *first == '-' ? nullptr : first;
}

template <typename Number, typename... Format>
std::optional<Number> ReadWhole(std::string_view text, Format... format) {
  const char* last = text.data() + text.size();
  const char* first = SkipPlus(text.data(), last);
  if (!first || first == last) return std::nullopt;
  Number value{};
  auto [end, error] = std::from_chars(first, last, value, format...);
  if (error != std::errc() || end != last) return std::nullopt;
  return value;
}

}  // namespace

std::optional<int64_t> ReadInteger(std::string_view text) { return ReadWhole<int64_t>(text); }

std::optional<double> ReadDecimal(std::string_view text) {
  std::optional<double> value = ReadWhole<double>(text, std::chars_format::general);
  if (value && !std::isfinite(*value)) return std::nullopt;
  return value;
}

// The C library's own reads, given the C locale: they are the rules stored
// files were written for, edge cases included.
int64_t ReadLeadingInteger(std::string_view text, size_t* end) {
  std::string terminated(text);
  char* stop = nullptr;
  long long value = strtoll_l(terminated.c_str(), &stop, 10, CLocale());
  if (end) *end = size_t(stop - terminated.c_str());
  return value;
}

double ReadLeadingDecimal(std::string_view text) {
  std::string terminated(text);
  return strtod_l(terminated.c_str(), nullptr, CLocale());
}

bool IsNumberSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string ShortestText(double value) {
  char text[64];
  auto [end, error] = std::to_chars(text, text + sizeof text, value);
  return std::string(text, error == std::errc() ? end : text);
}

std::string FixedText(double value, int decimals) {
  // The largest double has 309 digits before the point.
  decimals = std::clamp(decimals, 0, 100);
  char text[420];
  auto [end, error] =
      std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  return std::string(text, error == std::errc() ? end : text);
}

}  // namespace zembrel
