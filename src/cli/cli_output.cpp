/*
 * Turns message texts into single UTF-8 lines and prints them to stderr around a progress line
 * that is redrawn in place. A message is folded first and converted second; texts passed as whole
 * lines are printed as they stand. The public Console methods take the mutex for their whole body,
 * and progressShown_, guarded by it, tells whether a progress line must be erased before other
 * text. Warnings about a file pass through the same path, once per file name.
 */
#include "cli/cli_output.h"

#include <cstdint>
#include <cstdio>

#include "media/text_encoding.h"

namespace zembrel::cli {
namespace {

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the well-formed UTF-8 sequence at `i` (no overlong forms, no
// surrogates, nothing past U+10FFFF); 0 when there is none.
size_t Utf8SequenceLength(const std::string& text, size_t i) {
  unsigned char c = text[i];
  size_t length = 0;
  uint32_t lowest = 0;
  if ((c & 0xE0) == 0xC0) {
    length = 2;
    lowest = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    length = 3;
    lowest = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    length = 4;
    lowest = 0x10000;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  // The shift leaves just the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three,
  // 0x07 for four.
  uint32_t cp = c & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) {
    unsigned char next = text[i + k];
    if (!IsContinuation(next)) return 0;
    cp = (cp << 6) | (next & 0x3F);
  }
  // Overlong forms fall out here: C0 AF decodes to 0x2F, below the 0x80 that two bytes must reach.
  if (cp < lowest || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return length;
}

bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }

}  // namespace

std::string ToUtf8(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    unsigned char c = text[i];
    if (c < 0x80) {
      out += char(c);
      ++i;
    } else if (size_t length = Utf8SequenceLength(text, i)) {
      out.append(text, i, length);
      i += length;
    } else {
      // Only this one byte is consumed, so a valid sequence right after it is still recognised.
      out += Cp1252ToUtf8(std::string(1, char(c)));
      ++i;
    }
  }
  return out;
}

std::string FoldLines(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (!IsLineBreak(text[i])) {
      out += text[i];
      continue;
    }
    while (i + 1 < text.size() && IsLineBreak(text[i + 1])) ++i;
    if (!out.empty() && out.back() != ' ') out += ' ';
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

void Console::Message(const std::string& text) {
  std::lock_guard lock(mutex_);
  EraseLine();
  std::fprintf(stderr, "%s: %s\n", kProgramName, ToUtf8(FoldLines(text)).c_str());
  std::fflush(stderr);
}

void Console::Line(const std::string& text) {
  std::lock_guard lock(mutex_);
  EraseLine();
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
}

void Console::DrawProgress(const std::string& line) {
  std::lock_guard lock(mutex_);
  // Carriage return and "clear to end of line": the line is redrawn in place.
  std::fprintf(stderr, "\r%s\x1b[K", line.c_str());
  std::fflush(stderr);
  progressShown_ = true;
}

void Console::ClearProgress() {
  std::lock_guard lock(mutex_);
  EraseLine();
}

// The caller holds mutex_, which is not recursive; locking here again would deadlock.
void Console::EraseLine() {
  if (!progressShown_) return;
  std::fprintf(stderr, "\r\x1b[K");
  std::fflush(stderr);
  progressShown_ = false;
}

void ConsoleMessageSink::ShowMessage(const std::string& text, const std::string&) {
  console_.Message(text);
}

// One line each, as `info` words them, so that no command reads a damaged
// file without saying so.
void ConsoleMessageSink::ShowFileWarnings(const std::string& file,
                                          const std::vector<std::string>& warnings) {
  {
    std::lock_guard lock(mutex_);
    if (!warned_.insert(file).second) return;
  }
  for (const std::string& warning : warnings) {
    // The 2 counts the ": " after the name, so a warning that already begins with its file is not
    // prefixed twice.
    bool named = warning.compare(0, file.size() + 2, file + ": ") == 0;
    console_.Message("warning: " + (named ? warning : file + ": " + warning));
  }
}

}  // namespace zembrel::cli
