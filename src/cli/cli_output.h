#pragma once

// Everything the command line says besides its results: the lines that stand
// for the window's message boxes, and the progress line they must not tear.
// Results go to stdout; all of this goes to stderr.

#include <mutex>
#include <set>
#include <string>

#include "media/messages.h"

namespace zembrel::cli {

inline constexpr const char* kProgramName = "zembrel-cli";

// Texts reach us as Windows-1252 literals of the program, as UTF-8 file names
// from the command line, or as both in one message. Valid UTF-8 sequences are
// kept and every other byte is read as Windows-1252, so both come out right.
std::string ToUtf8(const std::string& text);

// A message box text as one line: "\r\n" (and any lone line break) become one
// blank each, runs of them too, and the ends are trimmed.
std::string FoldLines(const std::string& text);

// Serialises the worker's and the main thread's writes to stderr and keeps a
// progress line at the bottom: a message clears it first, the next redraw
// brings it back.
class Console {
 public:
  // "zembrel-cli: " and the text as one line.
  void Message(const std::string& text);
  // The text as a line of its own, as it stands.
  void Line(const std::string& text);
  // Replaces the progress line (nothing but the line itself, no line break).
  void DrawProgress(const std::string& line);
  // Removes the progress line for good, e.g. before the results are printed.
  void ClearProgress();

 private:
  void EraseLine();

  std::mutex mutex_;
  bool progressShown_ = false;
};

// The media objects' messages, printed like the host's message boxes.
class ConsoleMessageSink : public MessageSink {
 public:
  explicit ConsoleMessageSink(Console& console) : console_(console) {}
  void ShowMessage(const std::string& text, const std::string& caption) override;
  void ShowFileWarnings(const std::string& file, const std::vector<std::string>& warnings) override;

 private:
  Console& console_;
  std::mutex mutex_;
  std::set<std::string> warned_;  // files opened again are not told again
};

}  // namespace zembrel::cli
