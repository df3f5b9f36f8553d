#pragma once

// Numbers as every window shows and reads them: shown with the decimal
// separator of the user's locale (unless the text has a fixed format of its
// own, as the encoding list has), read with either separator, so that a value
// typed with a point under a comma locale, or the other way round, keeps its
// digits.

#include <QString>
#include <optional>

namespace zembrel::ui {

// Fixed notation with `decimals` digits behind the locale's separator, no
// thousands separators: 48.7 with one decimal is "48,7" under German.
QString NumberText(double value, int decimals);

// Cut, not rounded, after the second digit behind the separator: 5.0 gives
// "5.00", 4.999 gives "4.99" ("5,00" and "4,99" under German).
QString TwoDecimals(double value);

// The whole text (spaces around it aside) as a finite decimal number, with a
// point or a comma as its one decimal separator; none for anything else
// ("1.000,5", "5 dB", "", "inf").
std::optional<double> ReadNumber(const QString& text);

}  // namespace zembrel::ui
