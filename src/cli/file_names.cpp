/*
 * Makes a path absolute and tidies its dots by text alone, or returns it unchanged on error.
 */
#include "cli/file_names.h"

#include <filesystem>

namespace zembrel::cli {

std::string AbsolutePath(const std::string& path) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return error ? path : absolute.lexically_normal().string();
}

}  // namespace zembrel::cli
