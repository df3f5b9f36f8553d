/*
 * Turns a job's range, position, status and percent text into one progress line for a person or
 * one JSON object for a script. Each setter locks the mutex, stores its value and calls Redraw,
 * which drops the draw if the last one was under 100 ms ago. A dropped draw loses nothing: the
 * stored values show with the next one. Redraw and the methods below it run with the mutex already
 * held, so they must not lock it again.
 */
#include "cli/progress_bar.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "avi/number_text.h"
#include "cli/json_writer.h"

namespace zembrel::cli {
namespace {

// About ten redraws a second are enough for the eye and cheap for a job that
// reports every frame.
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

// Asked anew for each bar draw, so a resized window counts at once; 80 stands in when stderr has
// no window size.
int TerminalColumns() {
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

std::string TrimRight(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Cuts UTF-8 text to `columns` characters, so the line never wraps (a wrapped
// line cannot be redrawn in place).
std::string FitColumns(const std::string& text, int columns) {
  int count = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // Continuation bytes (10xxxxxx) are not counted, so a cut falls before a lead byte and never
    // splits a character. With 2 columns, "aéb" is cut at byte 3 and gives "aé".
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (count++ == columns) return text.substr(0, i);
  }
  return text;
}

}  // namespace

std::string FormatDuration(std::chrono::seconds duration) {
  // A negative duration shows as 0:00. 3723 seconds give 3723 / 3600 = 1, 62 % 60 = 2 and 3723 %
  // 60 = 3, so "1:02:03".
  long long total = duration.count() < 0 ? 0 : duration.count();
  long long hours = total / 3600, minutes = total / 60 % 60, seconds = total % 60;
  char text[48];
  if (hours > 0) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", hours, minutes, seconds);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", minutes, seconds);
  }
  return text;
}

int FrameInStatus(const std::string& status) {
  // The oracle's "Asking Oracle for intervall 75 of 300 ..." counts frames too.
  for (const char* word : {"Frame ", "intervall "}) {
    size_t at = status.find(word);
    if (at == std::string::npos) continue;
    size_t end = 0;
    int64_t frame =
        ReadLeadingInteger(std::string_view(status).substr(at + std::strlen(word)), &end);
    // With no number after the word, or one too large for an int, the next word gets its turn.
    if (end > 0 && frame >= INT_MIN && frame <= INT_MAX) return int(frame);
  }
  return -1;
}

ProgressBar::ProgressBar(Console& console, ProgressStyle style)
    : console_(console), style_(style) {}

void ProgressBar::SetRange(int upper) {
  std::lock_guard lock(mutex_);
  range_ = upper;
  StartPhase();
  Redraw();
}

void ProgressBar::SetPosition(int position) {
  std::lock_guard lock(mutex_);
  // A position going back means a new phase that kept the old range.
  if (position < position_ || position == 0) StartPhase();
  position_ = position;
  Redraw();
}

void ProgressBar::SetStatus(const std::string& text) {
  std::lock_guard lock(mutex_);
  status_ = text;
  Redraw();
}

void ProgressBar::SetPercent(const std::string& text) {
  std::lock_guard lock(mutex_);
  percent_ = text;
  Redraw();
}

void ProgressBar::Finish() {
  if (style_ == ProgressStyle::kBar) console_.ClearProgress();
}

// Restarts the clock that Elapsed and Left measure from; the status and percent texts stay.
void ProgressBar::StartPhase() {
  phaseStart_ = Clock::now();
  position_ = 0;
}

void ProgressBar::Redraw() {
  // A phase shows once it says what it does.
  if (style_ == ProgressStyle::kNone || status_.empty()) return;
  Clock::time_point now = Clock::now();
  if (now - lastDraw_ < kRedrawInterval) return;
  lastDraw_ = now;
  if (style_ == ProgressStyle::kJson)
    console_.Line(JsonLine());
  else
    console_.DrawProgress(FitColumns(Line(), TerminalColumns() - 1));
}

double ProgressBar::Elapsed() const {
  return std::chrono::duration<double>(Clock::now() - phaseStart_).count();
}

double ProgressBar::Left() const {
  // Assumes the rest runs at the average pace so far: 10 s at position 25 of 100 leave 10 / 25 *
  // 75 = 30 s. At position 0 there is no pace yet, so the result is -1.
  if (position_ > 0 && range_ > position_) return Elapsed() / position_ * (range_ - position_);
  if (range_ > 0 && position_ >= range_) return 0;
  return -1;
}

std::string ProgressBar::Line() const {
  double left = Left();
  return ToUtf8(TrimRight(status_)) + "  " + percent_ + "  " +
         FormatDuration(std::chrono::seconds(static_cast<long long>(Elapsed()))) + " elapsed, " +
         (left < 0 ? "--:--" : FormatDuration(std::chrono::seconds(static_cast<long long>(left)))) +
         " left";
}

std::string ProgressBar::JsonLine() const {
  JsonWriter json;
  json.BeginDocument().Member("job", TrimRight(status_));
  // Worked out from the position, not from the percent text, and held to 100 if the position
  // passes the range. Values not known are written as null, so the keys stay the same in each
  // object.
  if (range_ > 0)
    json.Member("percent", std::min(100.0, 100.0 * position_ / range_));
  else
    json.Key("percent").Null();
  if (int frame = FrameInStatus(status_); frame >= 0)
    json.Member("frame", frame);
  else
    json.Key("frame").Null();
  // Both times are in milliseconds here, while Elapsed and Left give seconds.
  json.Member("elapsed", int64_t(Elapsed() * 1000));
  if (double left = Left(); left >= 0)
    json.Member("left", int64_t(left * 1000));
  else
    json.Key("left").Null();
  return json.EndObject().Text();
}

}  // namespace zembrel::cli
