#pragma once

// What the measuring run keeps of each interval beside the sums of absolute
// differences: per encoding, the sum and the minimum of its frames' luma PSNR
// and the sum of their SSIM, over the frames that had an original picture.

#include "oracle/frame_metrics.h"

namespace zembrel {

struct EncodingMetrics {
  double psnrSum = 0;
  double psnrMin = kMaxPsnr;
  double ssimSum = 0;
};

// One frame compared: whether the original had a picture, and each
// encoding's metrics against it. An encoding without a picture of that frame
// (it could not be decoded) has PSNR 0 and SSIM 0: the frame is lost.
struct FrameMetrics {
  bool compared = false;
  LumaMetrics low;
  LumaMetrics fast;
};

// The per-frame comparison of the metrics: pictures may be absent (null).
FrameMetrics CompareLuma(LumaMeter& meter, const YuvPicture* low, const YuvPicture* fast,
                         const YuvPicture* original);

struct IntervalMetrics {
  int frames = 0;  // frames compared
  EncodingMetrics low;
  EncodingMetrics fast;

  void Add(const FrameMetrics& frame);
  void Clear() { *this = IntervalMetrics{}; }
  // Means over the frames compared; the cap when none was.
  double MeanPsnr(bool isLow) const;
  double MeanSsim(bool isLow) const;
  const EncodingMetrics& Of(bool isLow) const { return isLow ? low : fast; }
};

}  // namespace zembrel
