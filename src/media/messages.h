#pragma once

// Where the media objects' messages go. The program sets a sink: the window
// shows a message box, the command line prints a line to stderr, a test
// records. Texts are 8-bit (Windows-1252), as the program's literals are.

#include <string>
#include <vector>

namespace zembrel {

class MessageSink {
 public:
  virtual ~MessageSink() = default;
  virtual void ShowMessage(const std::string& text, const std::string& caption) = 0;
  // What the reader repaired or left out of a file it opened. The command line
  // prints them; the window, which shows the movies themselves, does not.
  virtual void ShowFileWarnings(const std::string& file, const std::vector<std::string>& warnings) {
    (void)file;
    (void)warnings;
  }
};

// Sets the sink for all media objects and returns the previous one. Without a
// sink, messages go to stderr.
MessageSink* SetMessageSink(MessageSink* sink);
void ShowMediaMessage(const std::string& text, const std::string& caption = "Error");
void ShowFileWarnings(const std::string& file, const std::vector<std::string>& warnings);

}  // namespace zembrel
