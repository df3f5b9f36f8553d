/*
 * Sets up the console, progress bar and host for one run, and takes the progress line away when
 * the session ends.
 */
#include "cli/session.h"

#include <unistd.h>

namespace zembrel::cli {

namespace {

// JSON is chosen first, so it also overrides --quiet; the bar needs a terminal and no --quiet.
ProgressStyle StyleFor(const GlobalOptions& options) {
  if (options.progress == "json") return ProgressStyle::kJson;
  return !options.quiet && isatty(STDERR_FILENO) ? ProgressStyle::kBar : ProgressStyle::kNone;
}

}  // namespace

Session::Session(const GlobalOptions& options)
    : progress_(console_, StyleFor(options)),
      host_(console_, progress_),
      stopNotice_(isatty(STDERR_FILENO) != 0) {}

Session::~Session() { progress_.Finish(); }

int Session::Fail(const std::string& text) {
  console_.Message(text);
  return kExitFailure;
}

}  // namespace zembrel::cli
