#include "jobs/default_names.h"

namespace zembrel {

// A dot in a folder's name, or at the start of the file name (a hidden file),
// begins no extension.
std::string PathWithoutExtension(const std::string& path) {
  size_t slash = path.rfind('/');
  size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  size_t dot = path.rfind('.');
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
  return PathWithoutExtension(original) + "_low_oracle.dat";
}

std::string DefaultFinalName(const std::string& original) {
  return PathWithoutExtension(original) + "_final.avi";
}

std::string DefaultOracleName(const std::string& lowMovie) {
  return PathWithoutExtension(lowMovie) + "_oracle.dat";
}

}  // namespace zembrel
