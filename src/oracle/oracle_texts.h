#pragma once

// The oracle's texts that more than one of its stages show.

#include <cstdio>
#include <string>

namespace zembrel {

inline std::string OracleStepText(const char* verb, int number, int of) {
  char text[96];
  std::snprintf(text, sizeof text, "%s intervall %d of %d ...   ", verb, number, of);
  return text;
}

// "Asking Oracle for intervall 3 of 10 ...   "
inline std::string AskingText(int number, int of) {
  return OracleStepText("Asking Oracle for", number, of);
}

// "Sorting intervall 3 of 10 ...   "
inline std::string SortingText(int number, int of) { return OracleStepText("Sorting", number, of); }

}  // namespace zembrel
