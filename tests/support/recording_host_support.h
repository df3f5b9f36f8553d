#pragma once

// A job host that records what a run shows: status texts, progress, message
// boxes and the end of the run, in order. Header only: it needs the jobs
// library, which only the jobs tests link.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "jobs/encoding_list_host.h"
#include "support/recording_sink.h"

namespace zembrel::test {

class RecordingHost : public EncodingListHost {
 public:
  // One line per call: "status:TEXT", "range:N", "position:N", "percent:TEXT".
  std::vector<std::string> events;
  std::vector<std::string> messages;  // message box texts
  std::vector<std::string> shown;     // the media layer's messages (ShowMessage)
  // Pushed by the run's thread: read it once WaitForWaitDialogEnd returned.
  std::vector<int> waitDialogResults;
  int endBusyCalls = 0;
  // Called with each status text after it is recorded, on the run's thread.
  std::function<void(const std::string&)> onStatus;
  // Called with each event ("percent:0 %") after it is recorded.
  std::function<void(const std::string&)> onEvent;

  void SetProgressRange(int upper) override { Record("range:" + std::to_string(upper)); }
  void SetProgressPosition(int position) override {
    Record("position:" + std::to_string(position));
  }
  void SetStatusText(const std::string& text) override {
    Record("status:" + text);
    if (onStatus) onStatus(text);
  }
  void SetPercentText(const std::string& text) override { Record("percent:" + text); }
  int MessageBox(const std::string& text, const std::string&, MessageButtons) override {
    messages.push_back(text);
    return kAnswerOk;
  }
  void ShowMessage(const std::string& text, const std::string&) override {
    std::lock_guard lock(shownMutex_);
    shown.push_back(text);
  }
  void EndWaitDialog(int result) override {
    {
      std::lock_guard lock(waitMutex_);
      waitDialogResults.push_back(result);
    }
    waitEnded_.notify_all();
  }
  // Blocks until the run has ended its wait dialog (the worker's last call).
  void WaitForWaitDialogEnd() {
    std::unique_lock lock(waitMutex_);
    waitEnded_.wait(lock, [this] { return !waitDialogResults.empty(); });
  }
  void EndBusy() override { ++endBusyCalls; }

  void Record(const std::string& event) {
    events.push_back(event);
    if (onEvent) onEvent(event);
  }

  void Clear() {
    events.clear();
    messages.clear();
    shown.clear();
    {
      std::lock_guard lock(waitMutex_);
      waitDialogResults.clear();
    }
    endBusyCalls = 0;
  }

  // The texts of the events of one kind ("status", "position", "percent").
  std::vector<std::string> Texts(const std::string& kind) const {
    std::vector<std::string> out;
    for (const std::string& e : events) {
      if (e.rfind(kind + ":", 0) == 0) out.push_back(e.substr(kind.size() + 1));
    }
    return out;
  }
  std::string Last(const std::string& kind) const {
    std::vector<std::string> all = Texts(kind);
    return all.empty() ? "" : all.back();
  }
  bool ShowedStatus(const std::string& text) const {
    for (const std::string& s : Texts("status")) {
      if (s == text) return true;
    }
    return false;
  }

 private:
  std::mutex waitMutex_;
  std::mutex shownMutex_;
  std::condition_variable waitEnded_;
};

}  // namespace zembrel::test
