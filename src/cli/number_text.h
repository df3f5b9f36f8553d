#pragma once

// Numbers as the command line reads and writes them: always with a decimal
// point, whatever the locale says.

#include <optional>
#include <string>

namespace zembrel::cli {

// The whole text as a finite decimal number ("5", "-2.5", "1e3"); none else.
std::optional<double> ParseDecimal(const std::string& text);

// The shortest text that reads back as the same double.
std::string FormatDouble(double value);

}  // namespace zembrel::cli
