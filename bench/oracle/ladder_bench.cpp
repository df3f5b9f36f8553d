// Times the choice among K movies on many intervals.
//
//   ladder_bench choose N K
//     "size=S target=T" for N random intervals of K movies; goal under 0.1 s.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "oracle/ladder_choice.h"

namespace zembrel {
namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Builds all intervals before the clock starts, so only the two choosing calls are timed.
int Choose(int count, int movies) {
  // The fixed seed gives the same intervals for the same N and K, so times from separate runs can
  // be compared.
  std::mt19937 random(7);
  std::uniform_int_distribution<int64_t> bytes(20000, 400000);
  std::uniform_real_distribution<double> squares(1e6, 1e9);
  std::vector<LadderChoiceInterval> intervals(static_cast<size_t>(count));
  int64_t total = 0;
  for (LadderChoiceInterval& interval : intervals) {
    for (int m = 0; m < movies; ++m) {
      interval.options.push_back({bytes(random), squares(random), true});
      // Adds up the mean option size of each interval as the byte budget: with two movies of
      // 100001 and 300000 bytes, 50000 + 150000 = 200000, rounded down per option.
      total += interval.options.back().bytes / movies;
    }
  }
  auto start = std::chrono::steady_clock::now();
  LadderChoice sized = ChooseForSize(intervals, total);
  double size = Seconds(start);
  start = std::chrono::steady_clock::now();
  // The target allows 3e8 per interval, below the mean of about 5e8 drawn above, so average picks
  // would not meet it.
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
  if (mode == "choose" && argc == 4) return zembrel::Choose(std::atoi(argv[2]), std::atoi(argv[3]));
  std::fprintf(stderr, "usage: ladder_bench choose N K\n");
  return 2;
}
