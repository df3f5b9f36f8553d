#pragma once

// The names the window makes up when the user gives none (jobs/default_names.h),
// and paths as a file dialog gives them.

#include <string>

#include "jobs/default_names.h"

namespace zembrel::cli {

using zembrel::DefaultCreationOracleName;
using zembrel::DefaultFastName;
using zembrel::DefaultFinalName;
using zembrel::DefaultLowName;
using zembrel::DefaultOracleName;

// The path made absolute against the working folder, as a file dialog gives
// it; project files keep such paths so that they load from anywhere.
std::string AbsolutePath(const std::string& path);

}  // namespace zembrel::cli
