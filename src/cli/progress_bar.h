#pragma once

// The window's status line on a terminal: the job's status text, its percent
// text, the time the current phase has taken and an estimate of what is left,
// redrawn in place on stderr. Off when stderr is no terminal or with --quiet.
// For scripts (--progress=json), the same as one JSON object a line instead.

#include <chrono>
#include <mutex>
#include <string>

#include "cli/cli_output.h"

namespace zembrel::cli {

enum class ProgressStyle { kNone, kBar, kJson };

class ProgressBar {
 public:
  ProgressBar(Console& console, ProgressStyle style);

  // The job's progress operations; called from the worker thread.
  void SetRange(int upper);
  void SetPosition(int position);
  void SetStatus(const std::string& text);
  void SetPercent(const std::string& text);

  // Takes the line away, e.g. before results are printed.
  void Finish();

  bool enabled() const { return style_ != ProgressStyle::kNone; }

 private:
  using Clock = std::chrono::steady_clock;

  void StartPhase();
  void Redraw();
  std::string Line() const;
  std::string JsonLine() const;
  // Seconds of the current phase so far, and the estimate of what is left
  // (negative when there is none yet).
  double Elapsed() const;
  double Left() const;

  Console& console_;
  const ProgressStyle style_;
  std::mutex mutex_;
  int range_ = 0;
  int position_ = 0;
  std::string status_;
  std::string percent_;
  Clock::time_point phaseStart_ = Clock::now();
  Clock::time_point lastDraw_{};
};

// "0:07", "12:03", "1:02:03".
std::string FormatDuration(std::chrono::seconds duration);

// The frame a status text names ("Creating Frame 12 of 60 ..."); -1 for none.
int FrameInStatus(const std::string& status);

}  // namespace zembrel::cli
