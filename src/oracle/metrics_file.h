#pragma once

// The metrics file beside the oracle file: per interval its frames, both
// encodings' bytes, the sums of absolute differences and the metrics, headed
// by the identities of the three movies they were measured from. A file that
// is damaged, foreign or of other movies is never used.
//
// Layout, little-endian, in one place here (metrics_file.cpp):
//   0   8  "ZMBRMTRC"
//   8   4  version, 1
//   12  4  interval count N
//   16  72 LOW, FAST and ORIGINAL identity: size u64, modification time in ns
//          i64, index digest u64
//   88  96 per interval: start i32, end i32, frames compared i32, 0 u32,
//          LOW bytes i64, FAST bytes i64, LOW and FAST sum of absolute
//          differences f64, then LOW and FAST each PSNR sum, PSNR minimum and
//          SSIM sum f64
//   ... 8  FNV-1a 64 of every byte before it

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "avi/status.h"
#include "oracle/interval_metrics.h"
#include "oracle/movie_identity.h"

namespace zembrel {

struct MetricsRecord {
  int start = 0;
  int end = 0;
  int64_t lowBytes = 0;
  int64_t fastBytes = 0;
  double qualityLow = 0;
  double qualityFast = 0;
  IntervalMetrics metrics;
};

enum MetricsMovie { kMetricsLow, kMetricsFast, kMetricsOriginal };

struct MetricsContents {
  std::array<MovieIdentity, 3> movies;
  std::vector<MetricsRecord> intervals;
};

// "<oracle file>.metrics".
std::string MetricsFileName(const std::string& oracleFileName);

// Written whole to a temporary file beside it that takes the name only when
// complete, so that a failed write leaves the old file as it was.
Status WriteMetricsFile(const std::string& path, const MetricsContents& contents);

enum class MetricsReading { kUsable, kMissing, kDamaged, kOtherMovies };

struct MetricsFileRead {
  MetricsReading outcome = MetricsReading::kMissing;
  MetricsContents contents;  // when usable
};

// Whether two sets of identities name the same movies; the ORIGINAL counts
// only when `originalKnown`.
bool SameMovies(const std::array<MovieIdentity, 3>& a, const std::array<MovieIdentity, 3>& b,
                bool originalKnown);

// The movies a metrics file names, read from its head alone; none when there
// is no such file or it is not whole.
std::optional<std::array<MovieIdentity, 3>> ReadMetricsMovies(const std::string& path);

// Usable only when it was measured from `movies` (the ORIGINAL is compared
// only when `originalKnown`) and for exactly the intervals `bounds`.
MetricsFileRead ReadMetricsFile(const std::string& path, const std::array<MovieIdentity, 3>& movies,
                                bool originalKnown, const std::vector<std::pair<int, int>>& bounds);

}  // namespace zembrel
