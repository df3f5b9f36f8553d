#pragma once

// What the user reads after Ctrl-C: the progress line ends, and one line says
// which outputs of the run are whole ("Stopped: nothing was written", or
// their names). The text is made ready whenever an output becomes whole, so
// that the signal handler only writes it; then SIGINT does what it did before.

#include <string>
#include <vector>

namespace zembrel::cli {

class StopNotice {
 public:
  // `eraseLine`: a progress line may be on the terminal and is taken away first.
  explicit StopNotice(bool eraseLine);
  ~StopNotice();
  StopNotice(const StopNotice&) = delete;
  StopNotice& operator=(const StopNotice&) = delete;

  // An output of the run is whole on disk.
  void Kept(const std::string& path);

  // The line the handler writes, without the line break: for the tests.
  static std::string Text(const std::vector<std::string>& kept);

 private:
  void Prepare();

  std::vector<std::string> kept_;
};

}  // namespace zembrel::cli
