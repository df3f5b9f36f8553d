#pragma once

// The names the program makes up when the user gives none, the same in the
// window and on the command line: beside the file they are made from, from
// its name without its extension (its whole name when it has none).

#include <string>
#include <vector>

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

// The rungs of a ladder made from `original`, in the order of `quantizers`:
// its name without its extension followed by `_q<Q>.avi`, beside it, or in
// `outDir` when one is given.
std::vector<std::string> LadderRungNames(const std::string& original,
                                         const std::vector<int>& quantizers,
                                         const std::string& outDir = "");

// A ladder's rungs found on disk beside `original` (its name without its
// extension, `_q`, a quantizer without leading zeros, `.avi`), by ascending
// quantizer.
struct FoundRung {
  int quantizer = 0;
  std::string path;
};
std::vector<FoundRung> FindLadderRungs(const std::string& original);

}  // namespace zembrel
