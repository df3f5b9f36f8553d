#include "oracle/interval_metrics.h"

#include <algorithm>

namespace zembrel {
namespace {

// A picture that is missing or of another size is lost: PSNR 0, as if every
// pixel were as far from the original as it can be.
LumaMetrics Compare(LumaMeter& meter, const YuvPicture* picture, const YuvPicture& original) {
  if (!picture || !SameSize(*picture, original)) {
    uint64_t pixels = uint64_t(original.width()) * uint64_t(original.height());
    return {0, 0, 255ull * 255ull * pixels, 255ull * pixels};
  }
  return meter.Measure(*picture, original);
}

void AddTo(EncodingMetrics& metrics, const LumaMetrics& frame) {
  metrics.psnrSum += frame.psnr;
  metrics.psnrMin = std::min(metrics.psnrMin, frame.psnr);
  metrics.ssimSum += frame.ssim;
}

}  // namespace

FrameMetrics CompareLuma(LumaMeter& meter, const YuvPicture* low, const YuvPicture* fast,
                         const YuvPicture* original) {
  FrameMetrics frame;
  if (!original || original->empty()) return frame;
  frame.compared = true;
  frame.low = Compare(meter, low, *original);
  frame.fast = Compare(meter, fast, *original);
  return frame;
}

void IntervalMetrics::Add(const FrameMetrics& frame) {
  if (!frame.compared) return;
  ++frames;
  AddTo(low, frame.low);
  AddTo(fast, frame.fast);
}

double IntervalMetrics::MeanPsnr(bool isLow) const {
  return frames > 0 ? Of(isLow).psnrSum / frames : kMaxPsnr;
}

double IntervalMetrics::MeanSsim(bool isLow) const {
  return frames > 0 ? Of(isLow).ssimSum / frames : 1.0;
}

}  // namespace zembrel
