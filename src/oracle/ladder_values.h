#pragma once

// What measuring a ladder keeps per interval and movie, and the totals a
// choice of one movie per interval makes of them.

#include <cmath>
#include <cstdint>
#include <vector>

#include "oracle/frame_metrics.h"

namespace zembrel {

struct LadderMovieValues {
  int64_t bytes = 0;   // the stored video bytes of the interval
  int64_t sad = 0;     // luma absolute differences; a lost frame counts 255 a pixel
  double psnrSum = 0;  // luma PSNR of each frame compared, summed
  double psnrMin = kMaxPsnr;
  double ssimSum = 0;
  uint64_t squares = 0;  // luma squared errors; a lost frame counts 255^2 a pixel
};

struct LadderIntervalValues {
  int start = 0;
  int end = 0;
  int frames = 0;  // frames compared: those the original had a picture of
  std::vector<LadderMovieValues> movies;
};

struct LadderMeasurement {
  int64_t lumaPixels = 0;  // of one picture of the original; 0 when none was compared
  std::vector<LadderIntervalValues> intervals;
};

// The PSNR over many frames as ffmpeg's psnr filter sums it up: from the mean
// squared error of all their pixels; the cap for none.
inline double WholePsnr(double squares, double frames, double lumaPixels) {
  if (squares <= 0 || frames <= 0 || lumaPixels <= 0) return kMaxPsnr;
  return std::fmin(kMaxPsnr, 10 * std::log10(255.0 * 255.0 * frames * lumaPixels / squares));
}

// The squared errors at which `frames` frames have the whole PSNR `psnr`.
inline double SquaresForPsnr(double psnr, double frames, double lumaPixels) {
  return 255.0 * 255.0 * frames * lumaPixels / std::pow(10.0, psnr / 10);
}

}  // namespace zembrel
