#pragma once

// The rows of the encoding list as a project file keeps them. Rows of the LOW
// and FAST movies go into "Movie Settings" as "StartFrame<n>", "EndFrame<n>"
// and "Codec<n>" (LOW or FAST); rows of a ladder go into "Ladder Rows" as
// "Start<n>", "End<n>" and "Movie<n>" (the movie's number in "Ladder").
// Each kind is numbered from 0 on its own.

#include <functional>
#include <string>
#include <vector>

#include "settings/ini_file.h"

namespace zembrel {

class CAVIFile;
class EncodingList;

// A warning names this many rows (or values) and counts the rest.
inline constexpr size_t kProjectRowsNamed = 20;

// Writes every row of `rows` as the keys of its kind.
void AddRowKeys(CIniFile& file, const EncodingList& rows);

// The movies the rows of a project name: LOW and FAST, and the ladder's
// movies by number with their paths as the project gives them.
struct ProjectRowMovies {
  CAVIFile* low = nullptr;
  CAVIFile* fast = nullptr;
  std::vector<CAVIFile*> ladder;
  std::vector<std::string> ladderPaths;
};

// Reads the rows of both kinds from `file` into `rows`, sorted as one by one
// they would be. Rows are numbered from 0; the first number with a key
// missing ends them. A row reaching outside its movie is clipped to it, a row
// left without frames (its end not after its start) is dropped, a ladder row
// naming a movie the ladder does not have is dropped, and a frame value that
// is not a whole number is read as atol reads it; all of it is told in one
// warning, a paragraph per kind of mend naming the rows (`path` names the
// file).
void LoadRows(const CIniFile& file, EncodingList& rows, const ProjectRowMovies& movies,
              const std::string& path, const std::function<void(const std::string&)>& warn);

}  // namespace zembrel
