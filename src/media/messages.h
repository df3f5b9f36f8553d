#pragma once

// Where the media objects' messages go. The program sets a sink: the window
// shows a message box, the command line prints a line to stderr, a test
// records. Texts are 8-bit (Windows-1252), as the program's literals are.

#include <string>

namespace zembrel {

class MessageSink {
 public:
  virtual ~MessageSink() = default;
  virtual void ShowMessage(const std::string& text, const std::string& caption) = 0;
};

// Sets the sink for all media objects and returns the previous one. Without a
// sink, messages go to stderr.
MessageSink* SetMessageSink(MessageSink* sink);
void ShowMediaMessage(const std::string& text, const std::string& caption = "Error");

}  // namespace zembrel
