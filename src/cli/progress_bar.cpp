#include "cli/progress_bar.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>

namespace zembrel::cli {
namespace {

// About ten redraws a second are enough for the eye and cheap for a job that
// reports every frame.
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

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
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (count++ == columns) return text.substr(0, i);
  }
  return text;
}

}  // namespace

std::string FormatDuration(std::chrono::seconds duration) {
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

ProgressBar::ProgressBar(Console& console, bool enabled) : console_(console), enabled_(enabled) {}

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
  if (enabled_) console_.ClearProgress();
}

void ProgressBar::StartPhase() {
  phaseStart_ = Clock::now();
  position_ = 0;
}

void ProgressBar::Redraw() {
  // A phase shows once it says what it does.
  if (!enabled_ || status_.empty()) return;
  Clock::time_point now = Clock::now();
  if (now - lastDraw_ < kRedrawInterval) return;
  lastDraw_ = now;
  console_.DrawProgress(FitColumns(Line(), TerminalColumns() - 1));
}

std::string ProgressBar::Line() const {
  std::chrono::duration<double> elapsed = Clock::now() - phaseStart_;
  std::string left = "--:--";
  if (position_ > 0 && range_ > position_) {
    double perUnit = elapsed.count() / position_;
    left = FormatDuration(
        std::chrono::seconds(static_cast<long long>(perUnit * (range_ - position_))));
  } else if (range_ > 0 && position_ >= range_) {
    left = FormatDuration(std::chrono::seconds(0));
  }
  return ToUtf8(TrimRight(status_)) + "  " + percent_ + "  " +
         FormatDuration(std::chrono::duration_cast<std::chrono::seconds>(elapsed)) + " elapsed, " +
         left + " left";
}

}  // namespace zembrel::cli
