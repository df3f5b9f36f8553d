/*
 * Ties the console, progress bar and host together for one run and installs its own message sink,
 * putting the previous one back on destruction.
 */
#include "cli/session.h"

#include <unistd.h>

namespace zembrel::cli {

Session::Session(const GlobalOptions& options)
    : progress_(console_, !options.quiet && isatty(STDERR_FILENO)),
      host_(console_, progress_),
      sink_(console_) {
  previousSink_ = SetMessageSink(&sink_);
}

Session::~Session() {
  progress_.Finish();
  SetMessageSink(previousSink_);
}

int Session::Fail(const std::string& text) {
  console_.Message(text);
  return kExitFailure;
}

}  // namespace zembrel::cli
