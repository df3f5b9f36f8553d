#pragma once

// The ladder's metrics file: per interval and movie the values a ladder
// measuring run keeps, headed by the identities of the K movies and the
// original they were measured from. A file that is damaged, foreign or of
// other movies is never used; one of an earlier version reads as none.
//
// Layout, little-endian, in one place here (ladder_metrics_file.cpp):
//   0   8  "ZMBRLADR"
//   8   4  version, 2
//   12  4  movie count K (1 .. 256)
//   16  4  interval count N
//   20  4  0
//   24  8  luma pixels of one picture of the original i64
//   32  24 (K + 1) identities, the K movies in order, then the ORIGINAL:
//          size u64, modification time in ns i64, index digest u64
//   ... 16 + 48 K per interval: start i32, end i32, frames compared i32,
//          0 u32, then per movie: bytes i64, luma absolute differences i64,
//          PSNR sum f64, PSNR minimum f64, SSIM sum f64, squared errors u64
//   ... 8  FNV-1a 64 of every byte before it

#include <string>
#include <utility>
#include <vector>

#include "avi/status.h"
#include "oracle/ladder_values.h"
#include "oracle/metrics_file.h"
#include "oracle/movie_identity.h"

namespace zembrel {

struct LadderMetricsContents {
  std::vector<MovieIdentity> movies;
  MovieIdentity original;
  LadderMeasurement measurement;
};

// Written whole to a temporary file beside it that takes the name only when
// complete, so that a failed write leaves the old file as it was.
Status WriteLadderMetricsFile(const std::string& path, const LadderMetricsContents& contents);

struct LadderMetricsRead {
  MetricsReading outcome = MetricsReading::kMissing;
  LadderMeasurement measurement;  // when usable
};

// Usable only when it was measured from exactly `movies` and `original`, in
// that order, for exactly the intervals `bounds`.
LadderMetricsRead ReadLadderMetricsFile(const std::string& path,
                                        const std::vector<MovieIdentity>& movies,
                                        const MovieIdentity& original,
                                        const std::vector<std::pair<int, int>>& bounds);

}  // namespace zembrel
