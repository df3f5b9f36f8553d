#include "cli/file_names.h"

#include <filesystem>

namespace zembrel::cli {

std::string NameBeforeLastDot(const std::string& name) {
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(0, dot);
}

std::string DefaultLowName(const std::string& original) {
  return NameBeforeLastDot(original) + "_low.avi";
}

std::string DefaultFastName(const std::string& original) {
  return NameBeforeLastDot(original) + "_fast.avi";
}

std::string DefaultCreationOracleName(const std::string& original) {
  return NameBeforeLastDot(original) + "_low_oracle.dat";
}

std::string DefaultFinalName(const std::string& original) {
  return NameBeforeLastDot(original) + "_final.avi";
}

std::string DefaultOracleName(const std::string& lowMovie) {
  return NameBeforeLastDot(lowMovie) + "_oracle.dat";
}

std::string AbsolutePath(const std::string& path) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return error ? path : absolute.lexically_normal().string();
}

}  // namespace zembrel::cli
