#pragma once

// What the media objects have to tell the user, as values: an operation
// returns its messages (a frame that cannot be read, a failed write) and the
// caller hands them to whoever shows messages for it, a MessageSink: the
// window shows a message box, the command line prints a line to stderr, a
// test records. Texts are 8-bit (Windows-1252), as the program's literals are.

#include <string>
#include <vector>

namespace zembrel {

struct MediaMessage {
  std::string text;
  std::string caption = "Error";

  bool operator==(const MediaMessage&) const = default;
};

// In the order they arose.
using MediaMessages = std::vector<MediaMessage>;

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

// Shows each message through `sink`, in order.
void ShowMessages(MessageSink& sink, const MediaMessages& messages);

}  // namespace zembrel
