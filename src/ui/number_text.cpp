/*
 * Formats numbers with a point and puts in the locale's separator last, and reads either separator
 * by turning commas into points first.
 */
#include "ui/number_text.h"

#include <QLocale>
#include <string>

#include "avi/number_text.h"

namespace zembrel::ui {
namespace {

QString WithLocaleSeparator(const std::string& text) {
  QString shown = QString::fromStdString(text);
  return shown.replace(QLatin1Char('.'), QLocale().decimalPoint());
}

}  // namespace

QString NumberText(double value, int decimals) {
  return WithLocaleSeparator(FixedText(value, decimals));
}

QString TwoDecimals(double value) {
  std::string text = FixedText(value, 6);
  size_t point = text.find('.');
  // point + 3 keeps the point and two digits: "4.999000" becomes "4.99".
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
  // "1.000,5" is by now "1.000.5", so it is refused.
  if (separators > 1) return std::nullopt;
  return ReadDecimal(digits);
}

}  // namespace zembrel::ui
