/*
 * Derives output names from an input path by cutting its extension and adding a fixed ending, and
 * finds ladder rungs again by the same pattern. LadderRungNames writes the ending `_q<Q>.avi` and
 * RungQuantizer parses it, so the two must change together. Only FindLadderRungs touches the disk;
 * the other functions work on text alone.
 */
#include "jobs/default_names.h"

#include <dirent.h>

#include <algorithm>

#include "avi/number_text.h"

namespace zembrel {

// A dot in a folder's name, or at the start of the file name (a hidden file),
// begins no extension.
std::string PathWithoutExtension(const std::string& path) {
  size_t slash = path.rfind('/');
  size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  size_t dot = path.rfind('.');
  // One comparison covers both cases without an extension: in "dir.d/movie" the dot at 3 lies
  // before the name's start at 6, and in ".movie" both are 0.
  if (dot == std::string::npos || dot <= nameStart) return path;
  return path.substr(0, dot);
}

std::string DefaultLowName(const std::string& original) {
  return PathWithoutExtension(original) + "_low.avi";
}

std::string DefaultFastName(const std::string& original) {
  return PathWithoutExtension(original) + "_fast.avi";
}

std::string DefaultCreationOracleName(const std::string& original) {
  // The same name DefaultOracleName gives for DefaultLowName's result, so a change to either
  // ending has to be made here too.
  return PathWithoutExtension(original) + "_low_oracle.dat";
}

std::string DefaultFinalName(const std::string& original) {
  return PathWithoutExtension(original) + "_final.avi";
}

std::string DefaultOracleName(const std::string& lowMovie) {
  return PathWithoutExtension(lowMovie) + "_oracle.dat";
}

std::vector<std::string> LadderRungNames(const std::string& original,
                                         const std::vector<int>& quantizers,
                                         const std::string& outDir) {
  std::string base = PathWithoutExtension(original);
  if (!outDir.empty()) {
    // Only the file name moves to `outDir`: "in/clip" with "out" becomes "out/clip".
    size_t slash = base.rfind('/');
    std::string name = slash == std::string::npos ? base : base.substr(slash + 1);
    base = outDir + (outDir.back() == '/' ? "" : "/") + name;
  }
  std::vector<std::string> names;
  for (int q : quantizers) names.push_back(base + "_q" + std::to_string(q) + ".avi");
  return names;
}

namespace {

// The quantizer of a rung's file name `name` made from the prefix `stem`, or 0.
int RungQuantizer(const std::string& name, const std::string& stem) {
  const std::string suffix = ".avi";
  // The length test leaves room for at least one digit and keeps "_q" and ".avi" from overlapping:
  // for the stem "clip", "clip_q5.avi" has 11 characters, one more than the 10 refused.
  if (name.size() <= stem.size() + 2 + suffix.size() || name.compare(0, stem.size(), stem) != 0 ||
      name.compare(stem.size(), 2, "_q") != 0 ||
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
    return 0;
  }
  std::string digits = name.substr(stem.size() + 2, name.size() - stem.size() - 2 - suffix.size());
  // Refusing a leading zero means "_q05" is no second file for quantizer 5, and 0 stays free to
  // mean no rung.
  if (digits.empty() || digits.size() > 3 || digits[0] == '0' ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return 0;
  }
  return int(ReadInteger(digits).value_or(0));
}

}  // namespace

std::vector<FoundRung> FindLadderRungs(const std::string& original) {
  std::string base = PathWithoutExtension(original);
  size_t slash = base.rfind('/');
  std::string folder = slash == std::string::npos ? "." : base.substr(0, slash + 1);
  std::string stem = slash == std::string::npos ? base : base.substr(slash + 1);
  std::vector<FoundRung> rungs;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return rungs;
  while (const dirent* entry = readdir(dir)) {
    int q = RungQuantizer(entry->d_name, stem);
    // The "." opened for a bare name is left out of the path, so it has the form LadderRungNames
    // gives.
    if (q > 0) rungs.push_back({q, (slash == std::string::npos ? "" : folder) + entry->d_name});
  }
  closedir(dir);
  // readdir promises no order.
  std::sort(rungs.begin(), rungs.end(),
            [](const FoundRung& a, const FoundRung& b) { return a.quantizer < b.quantizer; });
  return rungs;
}

}  // namespace zembrel
