#pragma once

// The names the window makes up when the user gives none.

#include <string>

namespace zembrel::cli {

// The name up to, not including, its last "."; empty when it has none.
std::string NameBeforeLastDot(const std::string& name);

// Full creation, from the original's name.
std::string DefaultLowName(const std::string& original);
std::string DefaultFastName(const std::string& original);
std::string DefaultCreationOracleName(const std::string& original);
std::string DefaultFinalName(const std::string& original);

// The oracle options' default, from the LOW movie's name.
std::string DefaultOracleName(const std::string& lowMovie);

// The path made absolute against the working folder, as a file dialog gives
// it; project files keep such paths so that they load from anywhere.
std::string AbsolutePath(const std::string& path);

}  // namespace zembrel::cli
