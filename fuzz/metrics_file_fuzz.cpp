// Any bytes read as a metrics file are refused or give values a measuring run
// can give; nothing crashes, nothing is allocated beyond what the intervals
// asked for need. The input gets its checksum appended, so that the fuzzer
// reaches the fields behind it; the intervals asked for are those the header
// names, frames 0, 10, 20 ..., so that their bounds can match.

#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "avi/byte_io.h"
#include "fuzz_input.h"
#include "oracle/fnv1a.h"
#include "oracle/metrics_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zembrel;
  std::vector<uint8_t> bytes(data, data + size);
  bytes.resize(bytes.size() + 8);
  StoreLE64(bytes.data() + size, Fnv1aOf(data, size));
  std::string path = fuzz::InputAsFile(bytes.data(), bytes.size());
  if (path.empty()) return 0;
  size_t count = size >= 16 ? LoadLE32(data + 12) % 64 : 1;
  std::vector<std::pair<int, int>> bounds;
  for (size_t k = 0; k < count; ++k) bounds.emplace_back(int(k) * 10, int(k) * 10 + 10);
  std::array<MovieIdentity, 3> movies{};
  MetricsFileRead read = ReadMetricsFile(path, movies, data[0] & 1, bounds);
  if (read.outcome != MetricsReading::kUsable) return 0;
  if (read.contents.intervals.size() != bounds.size()) std::abort();
  for (const MetricsRecord& r : read.contents.intervals) {
    const IntervalMetrics& m = r.metrics;
    if (m.frames < 0 || m.frames > r.end - r.start) std::abort();
    if (m.MeanPsnr(true) < 0 || m.MeanPsnr(true) > kMaxPsnr) std::abort();
  }
  return 0;
}
