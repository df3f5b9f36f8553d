#pragma once

// What every command works with: the console, the progress bar and the host,
// set up once per program run. The host is where every message goes: the
// job's, and the media objects' the commands hand it (ShowOpenMessages).

#include "cli/cli_host.h"
#include "cli/cli_output.h"
#include "cli/progress_bar.h"
#include "cli/stop_notice.h"

namespace zembrel::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

struct GlobalOptions {
  bool quiet = false;
  std::string progress = "bar";  // or "json": one JSON object a line, whatever stderr is
};

class Session {
 public:
  explicit Session(const GlobalOptions& options);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  Console& console() { return console_; }
  ProgressBar& progress() { return progress_; }
  CliHost& host() { return host_; }

  // A message of the command line itself, shown like a message box; returns
  // kExitFailure so that a failing step reads `return session.Fail(...)`.
  int Fail(const std::string& text);
  // Before results go to stdout.
  void EndProgress() { progress_.Finish(); }
  // An output of the command is whole on disk: Ctrl-C from now on names it.
  void NoteWhole(const std::string& path) { stopNotice_.Kept(path); }

 private:
  Console console_;
  ProgressBar progress_;
  CliHost host_;
  StopNotice stopNotice_;
};

}  // namespace zembrel::cli
