#pragma once

// The names the program makes up when the user gives none, the same in the
// window and on the command line: beside the file they are made from, from
// its name without its extension (its whole name when it has none).

#include <string>

namespace zembrel {

// The path without the extension of its file name: "dir/movie.avi" gives
// "dir/movie"; "dir.d/movie" and ".movie" have none and stay whole.
std::string PathWithoutExtension(const std::string& path);

// Full creation, from the original's name.
std::string DefaultLowName(const std::string& original);
std::string DefaultFastName(const std::string& original);
std::string DefaultCreationOracleName(const std::string& original);
std::string DefaultFinalName(const std::string& original);

// The oracle options' default, from the LOW movie's name.
std::string DefaultOracleName(const std::string& lowMovie);

}  // namespace zembrel
