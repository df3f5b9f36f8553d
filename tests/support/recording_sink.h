#pragma once

#include <string>
#include <vector>

#include "media/messages.h"

namespace zembrel::test {

// Records the texts of the messages shown through it.
class RecordingSink : public MessageSink {
 public:
  void ShowMessage(const std::string& text, const std::string&) override { texts.push_back(text); }
  std::vector<std::string> texts;
};

}  // namespace zembrel::test
