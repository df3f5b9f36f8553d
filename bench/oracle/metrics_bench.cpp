// Times the measuring run with the metrics against the same run measuring the
// sums of absolute differences alone, taking turns, and the fits on many
// intervals.
//
//   metrics_bench measure LOW.avi FAST.avi ORIGINAL.avi
//     "sad_only=S with_metrics=M ratio=R": the best of three turns each; the
//     goal is a ratio of at most 1.5.
//   metrics_bench fits N
//     "size_fit=S target=T curve=C" for N random intervals; goal under 0.1 s.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "oracle/oracle.h"
#include "oracle/quality_fits.h"
#include "quiet_oracle_host.h"

namespace zembrel {
namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double MeasureOnce(COracle& oracle, const std::string& file, bool metrics) {
  std::remove(file.c_str());
  std::remove((file + ".metrics").c_str());
  oracle.measureMetrics = metrics;
  auto start = std::chrono::steady_clock::now();
  bool measured = oracle.Initialise(file);
  double seconds = Seconds(start);
  if (!measured || oracle.failed) std::exit(1);
  return seconds;
}

int Measure(const std::string& low, const std::string& fast, const std::string& original) {
  QuietHost host;
  COracle oracle;
  oracle.host = &host;
  if (!oracle.lowMovie.Open(low) || !oracle.fastMovie.Open(fast) ||
      !oracle.originalMovie.Open(original))
    return 1;
  std::string file = low + ".metrics_bench_oracle.dat";
  double sad = 1e9, metrics = 1e9;
  for (int turn = 0; turn < 3; ++turn) {
    sad = std::min(sad, MeasureOnce(oracle, file, false));
    metrics = std::min(metrics, MeasureOnce(oracle, file, true));
  }
  std::remove(file.c_str());
  std::remove((file + ".metrics").c_str());
  std::printf("sad_only=%.3f with_metrics=%.3f ratio=%.2f\n", sad, metrics, metrics / sad);
  return 0;
}

int Fits(int count) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int64_t> bytes(20000, 400000);
  std::uniform_real_distribution<double> psnr(30, 45);
  std::vector<FitInterval> intervals(static_cast<size_t>(count));
  int64_t total = 0;
  for (FitInterval& interval : intervals) {
    for (FitOption& option : interval.options) {
      option.bytes = bytes(random);
      option.quality = psnr(random) * 25;
      total += option.bytes / 2;
    }
  }
  auto start = std::chrono::steady_clock::now();
  FitResult sized = FitToSize(intervals, total * 9 / 10);
  double size = Seconds(start);
  start = std::chrono::steady_clock::now();
  FitResult targeted = FitToQuality(intervals, 38.0 * 25 * count);
  double target = Seconds(start);
  start = std::chrono::steady_clock::now();
  std::vector<CurvePoint> curve = SizeQualityCurve(intervals);
  double points = Seconds(start);
  std::printf("size_fit=%.4f target=%.4f curve=%.4f (%zu %zu %zu)\n", size, target, points,
              sized.choice.size(), targeted.choice.size(), curve.size());
  return 0;
}

}  // namespace
}  // namespace zembrel

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "measure" && argc == 5) return zembrel::Measure(argv[2], argv[3], argv[4]);
  if (mode == "fits" && argc == 3) return zembrel::Fits(std::atoi(argv[2]));
  std::fprintf(stderr, "usage: %s measure LOW FAST ORIGINAL | fits N\n", argv[0]);
  return 2;
}
