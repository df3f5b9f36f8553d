#pragma once

// An oracle host that shows nothing and counts the rows it is given, so that
// only the oracle's own work is timed; messages go to stderr.

#include <cstdio>
#include <string>

#include "oracle/oracle_host.h"

namespace zembrel {

class QuietHost : public OracleHost {
 public:
  int GetRowCount() override { return rows; }
  void DeleteAllRows() override { rows = 0; }
  void SetEncodingRow(CAVIFile&, bool, int start, int end, int) override { rows += end > start; }
  void ShowRow(int) override {}
  void SetProgressRange(int) override {}
  void SetProgressPosition(int) override {}
  void SetStatusText(const std::string&) override {}
  void SetPercentText(const std::string&) override {}
  int MessageBox(const std::string& text, const std::string& caption, MessageButtons) override {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    return kAnswerOk;
  }
  void ShowMessage(const std::string& text, const std::string& caption) override {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
  }
  int rows = 0;
};

}  // namespace zembrel
