/*
 * Keeps a finished notice in static buffers, so that the SIGINT handler has nothing to allocate or
 * format. The constructor prepares the first notice before it installs the handler, and Kept
 * prepares a new one for the outputs so far. After writing, the handler puts the previous action
 * back and raises the signal again. Buffers and saved action belong to the whole process, so only
 * one StopNotice may live at a time.
 */
#include "cli/stop_notice.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "cli/cli_output.h"
#include "jobs/encoding_list.h"

namespace zembrel::cli {
namespace {

constexpr size_t kNoticeBytes = 4096;
constexpr char kEraseLine[] = "\r\x1b[K";
constexpr size_t kMaxNamed = 8;

// Two buffers: the handler reads the one `current` names while the other is
// filled.
char notices[2][kNoticeBytes];
std::atomic<size_t> lengths[2];
std::atomic<int> current{-1};
std::atomic<bool> erase{false};
struct sigaction previous {};

void WriteAll(const char* data, size_t size) {
  while (size > 0) {
    // A write may take only part of the data, so the loop goes on with the rest; an error ends it.
    ssize_t n = ::write(STDERR_FILENO, data, size);
    if (n <= 0) return;
    data += n;
    size -= size_t(n);
  }
}

// Async-signal-safe: write, sigaction and raise only.
void OnInterrupt(int signal) {
  if (erase.load()) WriteAll(kEraseLine, sizeof kEraseLine - 1);
  int k = current.load();
  if (k >= 0) WriteAll(notices[k], lengths[k].load());
  ::sigaction(signal, &previous, nullptr);
  ::raise(signal);
}

}  // namespace

StopNotice::StopNotice(bool eraseLine) {
  erase = eraseLine;
  Prepare();
  struct sigaction action {};
  // A SIGINT that was ignored at the start stays ignored.
  if (::sigaction(SIGINT, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) return;
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, nullptr);
}

StopNotice::~StopNotice() {
  struct sigaction mine {};
  // Restores the old action only if our handler is still the one installed.
  if (::sigaction(SIGINT, nullptr, &mine) == 0 && mine.sa_handler == OnInterrupt)
    ::sigaction(SIGINT, &previous, nullptr);
  current = -1;
}

void StopNotice::Kept(const std::string& path) {
  if (std::find(kept_.begin(), kept_.end(), path) == kept_.end()) kept_.push_back(path);
  Prepare();
}

std::string StopNotice::Text(const std::vector<std::string>& kept) {
  if (kept.empty()) return std::string(kProgramName) + ": Stopped: nothing was written";
  std::string names = ListAtMost(kept, kMaxNamed);
  return std::string(kProgramName) + ": Stopped: " + ToUtf8(names) +
         (kept.size() == 1 ? " is" : " are") + " written whole; nothing else was written";
}

void StopNotice::Prepare() {
  std::string text = Text(kept_) + "\n";
  // Long paths can outgrow the buffer even with few names; then only their number is given.
  if (text.size() > kNoticeBytes) {
    text = std::string(kProgramName) + ": Stopped: " + std::to_string(kept_.size()) +
           " outputs are written whole; nothing else was written\n";
  }
  // Goes from -1 to 0, then alternates 1, 0, 1. `current` changes last, once text and length are
  // in place.
  int next = current.load() == 0 ? 1 : 0;
  std::memcpy(notices[next], text.data(), text.size());
  lengths[next] = text.size();
  current = next;
}

}  // namespace zembrel::cli
