// Any bytes read as a ladder metrics file are refused or give values a
// measuring run can give; nothing crashes, nothing is allocated beyond what
// the movies and intervals asked for need. The input gets its checksum
// appended, so that the fuzzer reaches the fields behind it; the movies and
// intervals asked for are as many as the header names (kept small), frames 0,
// 10, 20 ..., so that their bounds can match.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "avi/byte_io.h"
#include "fuzz_input.h"
#include "oracle/fnv1a.h"
#include "oracle/ladder_metrics_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zembrel;
  std::vector<uint8_t> bytes(data, data + size);
  bytes.resize(bytes.size() + 8);
  StoreLE64(bytes.data() + size, Fnv1aOf(data, size));
  std::string path = fuzz::InputAsFile(bytes.data(), bytes.size());
  if (path.empty()) return 0;
  size_t movies = size >= 20 ? LoadLE32(data + 12) % 16 + 1 : 2;
  size_t count = size >= 20 ? LoadLE32(data + 16) % 64 : 1;
  std::vector<std::pair<int, int>> bounds;
  for (size_t k = 0; k < count; ++k) bounds.emplace_back(int(k) * 10, int(k) * 10 + 10);
  std::vector<MovieIdentity> identities(movies);
  LadderMetricsRead read = ReadLadderMetricsFile(path, identities, MovieIdentity{}, bounds);
  if (read.outcome != MetricsReading::kUsable) return 0;
  if (read.measurement.intervals.size() != bounds.size()) std::abort();
  for (const LadderIntervalValues& interval : read.measurement.intervals) {
    if (interval.frames < 0 || interval.frames > interval.end - interval.start) std::abort();
    if (interval.movies.size() != movies) std::abort();
    for (const LadderMovieValues& v : interval.movies) {
      if (v.psnrMin < 0 || v.psnrMin > kMaxPsnr || v.bytes < 0 || v.sad < 0) std::abort();
      double whole =
          WholePsnr(double(v.squares), interval.frames, double(read.measurement.lumaPixels));
      if (!(whole <= kMaxPsnr)) std::abort();
    }
  }
  return 0;
}
