#pragma once

#include <string>
#include <vector>

#include "media/messages.h"

namespace zembrel::test {

// Records what the media objects would show in their message boxes.
class RecordingSink : public MessageSink {
 public:
  RecordingSink() { previous_ = SetMessageSink(this); }
  ~RecordingSink() override { SetMessageSink(previous_); }
  void ShowMessage(const std::string& text, const std::string&) override { texts.push_back(text); }
  std::vector<std::string> texts;

 private:
  MessageSink* previous_;
};

}  // namespace zembrel::test
