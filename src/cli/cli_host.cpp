#include "cli/cli_host.h"

namespace zembrel::cli {

// There is nobody to ask: the answer is the window's OK, which lets every
// operation go on.
int CliHost::MessageBox(const std::string& text, const std::string&, MessageButtons) {
  console_.Message(text);
  return kAnswerOk;
}

void CliHost::EndWaitDialog(int) { EndRun(); }

void CliHost::EndBusy() { EndRun(); }

void CliHost::ArmRunEnd() {
  std::lock_guard lock(mutex_);
  runEnded_ = false;
}

void CliHost::NoteRunOver() { EndRun(); }

void CliHost::WaitForRunEnd() {
  std::unique_lock lock(mutex_);
  ended_.wait(lock, [this] { return runEnded_; });
}

void CliHost::EndRun() {
  {
    std::lock_guard lock(mutex_);
    runEnded_ = true;
  }
  ended_.notify_all();
}

}  // namespace zembrel::cli
