// Times loading a project file with many rows for bench/run.sh; prints one
// line "load seconds rows=N".
//
//   project_bench load MOVIE ROWS SCRATCH.ini   a project of ROWS one-frame rows of MOVIE,
//                                               as LOW and FAST movie, alternating

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "avi/file_io_temporary.h"
#include "jobs/encoding_list.h"
#include "media/cavi_file.h"
#include "settings/project_file.h"

using namespace zembrel;

namespace {

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

class NoView : public ProjectLoadTarget, public MessageSink {
 public:
  MessageSink& Messages() override { return *this; }
  void ShowMessage(const std::string& text, const std::string&) override {
    std::fprintf(stderr, "%s\n", text.c_str());
  }
  void ResetView() override {}
  void MovieOpened(MovieRole, CAVIFile&, const std::string&) override {}
  void MoveSlider(int) override {}
  void LoadFinished() override {}
};

int Load(const std::string& movie, int rows, const std::string& path) {
  CAVIFile probe;
  if (!probe.Open(movie)) return 1;
  CAVIStream* video = probe.GetStream(probe.GetFirstVideo());
  int frames = video ? video->GetLength() : 0;
  if (frames < 2) return 1;
  // Rows in the reverse of their order, so that each one goes to the front.
  std::string text = "[Movie Settings]\r\nLow-File=" + movie + "\r\nFast-File=" + movie + "\r\n";
  for (int n = 0; n < rows; ++n) {
    int start = (rows - 1 - n) % (frames - 1);
    std::string number = std::to_string(n);
    text += "StartFrame" + number + "=" + std::to_string(start) + "\r\nEndFrame" + number + "=" +
            std::to_string(start + 1) + "\r\nCodec" + number + "=" + (n % 2 ? "FAST" : "LOW") +
            "\r\n";
  }
  if (!WriteFileReplacing(path, text)) return 1;
  CIniFile live;
  EncodingList list;
  CAVIFile low, fast;
  NoView view;
  double t0 = Now();
  if (!LoadProject(path, live, list, low, fast, view)) return 1;
  double t1 = Now();
  std::printf("load %.3f rows=%d\n", t1 - t0, list.RowCount());
  return list.RowCount() == rows ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "load")
    return Load(argv[2], std::atoi(argv[3]), argv[4]);
  std::fprintf(stderr, "usage: project_bench load MOVIE ROWS SCRATCH.ini\n");
  return 2;
}
