#pragma once

// The command line as the creation job's host: the encoding list is the
// model of EncodingListHost, the status line is the progress bar, message
// boxes are lines on stderr answered as the window's OK button would, and the
// window's "idle again" (EndBusy) or "wait dialog ended" is what the main
// thread waits for.

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "cli/cli_output.h"
#include "cli/progress_bar.h"
#include "jobs/encoding_list_host.h"

namespace zembrel::cli {

class CliHost : public EncodingListHost {
 public:
  CliHost(Console& console, ProgressBar& progress)
      : console_(console), progress_(progress), lines_(console) {}

  EncodingList& Rows() { return List(); }

  void SetProgressRange(int upper) override { progress_.SetRange(upper); }
  void SetProgressPosition(int position) override { progress_.SetPosition(position); }
  void SetStatusText(const std::string& text) override { progress_.SetStatus(text); }
  void SetPercentText(const std::string& text) override { progress_.SetPercent(text); }
  int MessageBox(const std::string& text, const std::string& caption,
                 MessageButtons buttons) override;
  void ShowMessage(const std::string& text, const std::string& caption) override {
    lines_.ShowMessage(text, caption);
  }
  void ShowFileWarnings(const std::string& file,
                        const std::vector<std::string>& warnings) override {
    lines_.ShowFileWarnings(file, warnings);
  }
  void EndWaitDialog(int result) override;
  void EndBusy() override;

  // The end of a run as the window sees it. Armed before the worker is
  // signalled; Wait returns once the job has ended the wait dialog or the busy
  // state, whichever comes first, or once the run is over without either.
  void ArmRunEnd();
  void NoteRunOver();
  void WaitForRunEnd();

 private:
  void EndRun();

  Console& console_;
  ProgressBar& progress_;
  ConsoleMessageSink lines_;

  std::mutex mutex_;
  std::condition_variable ended_;
  bool runEnded_ = true;
};

}  // namespace zembrel::cli
