// Times measuring a ladder with and without the sums of absolute differences
// (their conversion of every picture to bitmap rows), taking turns, and the
// choice among K movies on many intervals.
//
//   ladder_bench measure THREADS ORIGINAL.avi MOVIE.avi...
//     "with_sad=S without_sad=W ratio=R": the best of two turns each.
//   ladder_bench choose N K
//     "size=S target=T" for N random intervals of K movies; goal under 0.1 s.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "media/cavi_file.h"
#include "oracle/ladder_choice.h"
#include "oracle/ladder_measure.h"

namespace zembrel {
namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double MeasureOnce(LadderMeasuring run, bool sad) {
  run.sad = sad;
  auto start = std::chrono::steady_clock::now();
  Result<LadderMeasurement> measured = MeasureLadder(run, LadderIntervals(run.movies));
  double seconds = Seconds(start);
  if (!measured) {
    std::fprintf(stderr, "%s\n", measured.message().c_str());
    std::exit(1);
  }
  return seconds;
}

int Measure(int threads, const std::string& original, const std::vector<std::string>& paths) {
  CAVIFile reference;
  if (!reference.Open(original)) return 1;
  std::vector<std::unique_ptr<CAVIFile>> movies;
  LadderMeasuring run;
  for (const std::string& path : paths) {
    movies.push_back(std::make_unique<CAVIFile>());
    if (!movies.back()->Open(path)) return 1;
    run.movies.push_back(movies.back().get());
  }
  run.original = &reference;
  run.threads = threads;
  double with = 1e9, without = 1e9;
  for (int turn = 0; turn < 2; ++turn) {
    with = std::min(with, MeasureOnce(run, true));
    without = std::min(without, MeasureOnce(run, false));
  }
  std::printf("with_sad=%.3f without_sad=%.3f ratio=%.2f\n", with, without, with / without);
  return 0;
}

int Choose(int count, int movies) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int64_t> bytes(20000, 400000);
  std::uniform_real_distribution<double> squares(1e6, 1e9);
  std::vector<LadderChoiceInterval> intervals(static_cast<size_t>(count));
  int64_t total = 0;
  for (LadderChoiceInterval& interval : intervals) {
    for (int m = 0; m < movies; ++m) {
      interval.options.push_back({bytes(random), squares(random), true});
      total += interval.options.back().bytes / movies;
    }
  }
  auto start = std::chrono::steady_clock::now();
  LadderChoice sized = ChooseForSize(intervals, total);
  double size = Seconds(start);
  start = std::chrono::steady_clock::now();
  LadderChoice targeted = ChooseForDistortion(intervals, 3e8 * count);
  double target = Seconds(start);
  std::printf("size=%.4f target=%.4f (%zu %zu)\n", size, target, sized.movie.size(),
              targeted.movie.size());
  return 0;
}

}  // namespace
}  // namespace zembrel

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "measure" && argc >= 6)
    return zembrel::Measure(std::atoi(argv[2]), argv[3],
                            std::vector<std::string>(argv + 4, argv + argc));
  if (mode == "choose" && argc == 4) return zembrel::Choose(std::atoi(argv[2]), std::atoi(argv[3]));
  std::fprintf(stderr,
               "usage: ladder_bench measure THREADS ORIGINAL MOVIE...\n"
               "       ladder_bench choose N K\n");
  return 2;
}
