// Times the oracle's measuring run, at each thread count given (default: one
// per processor core), against decoding the slowest movie alone on one
// thread, and a run that reads an existing oracle file.
//
//   oracle_bench LOW.avi FAST.avi ORIGINAL.avi [THREADS...]
//
// With every core of a machine of 8 or more, the measuring run should take at
// most 0.3 times the slowest movie's decoding alone; the run with the oracle
// file well under 0.1 s.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "oracle/oracle.h"
#include "quiet_oracle_host.h"

namespace zembrel {
namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Decodes every frame of one movie on this thread, as the oracle's threads do.
double DecodeAlone(const std::string& path) {
  CAVIFile movie;
  if (!movie.Open(path)) return -1;
  CAVIStream* video = movie.GetStream(movie.GetFirstVideo());
  if (!video) return -1;
  std::vector<uint8_t> buffer;
  auto start = std::chrono::steady_clock::now();
  int size = 0;
  for (int f = 0; f < video->GetLength(); ++f) video->GetBitmapBuffer(f, &size, buffer);
  return Seconds(start);
}

int Run(const std::string& low, const std::string& fast, const std::string& original,
        const std::vector<int>& threadCounts) {
  double slowest = 0;
  for (const std::string& path : {low, fast, original}) {
    double seconds = DecodeAlone(path);
    std::printf("decoding %s alone: %.3f s\n", path.c_str(), seconds);
    if (seconds > slowest) slowest = seconds;
  }
  QuietHost host;
  COracle oracle;
  oracle.host = &host;
  if (!oracle.lowMovie.Open(low) || !oracle.fastMovie.Open(fast) ||
      !oracle.originalMovie.Open(original))
    return 1;
  std::string oracleFile = low + ".bench_oracle.dat";
  bool measured = false;
  for (int threads : threadCounts) {
    std::remove(oracleFile.c_str());
    oracle.threadCount = threads;
    host.rows = 0;
    auto start = std::chrono::steady_clock::now();
    measured = oracle.Initialise(oracleFile);
    double measuring = Seconds(start);
    std::printf(
        "measuring run, %d threads: %.3f s (%.2f x the slowest decoding), %zu intervals, %d "
        "rows%s\n",
        JobThreadCount(threads), measuring, measuring / slowest, oracle.Intervals().size(),
        host.rows, measured && !oracle.failed ? "" : " FAILED");
  }

  oracle.originalMovie.Discard();
  auto start = std::chrono::steady_clock::now();
  measured = oracle.Initialise(oracleFile);
  oracle.AskAll();
  std::printf("run with the oracle file: %.4f s%s\n", Seconds(start),
              !measured && !oracle.failed ? "" : " FAILED");
  std::remove(oracleFile.c_str());
  return 0;
}

}  // namespace
}  // namespace zembrel

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s LOW.avi FAST.avi ORIGINAL.avi [THREADS...]\n", argv[0]);
    return 2;
  }
  std::vector<int> threadCounts;
  for (int i = 4; i < argc; ++i) threadCounts.push_back(std::atoi(argv[i]));
  if (threadCounts.empty()) threadCounts.push_back(0);
  return zembrel::Run(argv[1], argv[2], argv[3], threadCounts);
}
