#include "ui/number_text.h"

#include <QLocale>
#include <charconv>
#include <cmath>
#include <string>

namespace zembrel::ui {
namespace {

QString WithLocaleSeparator(std::string text) {
  QString shown = QString::fromStdString(text);
  return shown.replace(QLatin1Char('.'), QLocale().decimalPoint());
}

}  // namespace

QString NumberText(double value, int decimals) {
  char buffer[400];
  auto [end, error] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  return WithLocaleSeparator(std::string(buffer, error == std::errc() ? end : buffer));
}

QString TwoDecimals(double value) {
  char buffer[400];
  auto [end, error] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
  std::string text(buffer, error == std::errc() ? end : buffer);
  size_t point = text.find('.');
  if (point != std::string::npos) text = text.substr(0, point + 3);
  return WithLocaleSeparator(text);
}

std::optional<double> ReadNumber(const QString& text) {
  std::string digits = text.trimmed().toStdString();
  size_t separators = 0;
  for (char& c : digits) {
    if (c == ',') c = '.';
    if (c == '.') ++separators;
  }
  if (digits.empty() || separators > 1) return std::nullopt;
  // from_chars reads no leading plus sign; a typed one is harmless.
  const char* first = digits.data() + (digits[0] == '+' ? 1 : 0);
  const char* last = digits.data() + digits.size();
  double value = 0;
  auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
  if (error != std::errc() || end != last || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace zembrel::ui
