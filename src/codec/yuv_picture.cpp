#include "codec/yuv_picture.h"

namespace zembrel {
namespace {

constexpr size_t kAlign = 64;

size_t RoundUp(size_t n) { return (n + kAlign - 1) / kAlign * kAlign; }

}  // namespace

void YuvPicture::Resize(int width, int height) {
  width_ = width > 0 ? width : 0;
  height_ = height > 0 ? height : 0;
  size_t at = 0;
  for (int p = kY; p <= kCr; ++p) {
    stride_[p] = int(RoundUp(size_t(PlaneWidth(p))) + kAlign);
    offset_[p] = at;
    at += size_t(stride_[p]) * size_t(PlaneHeight(p)) + kAlign;
  }
  // Storage only grows: a smaller picture reuses what a larger one needed.
  if (bytes_.size() < at) bytes_.resize(at);
}

}  // namespace zembrel
