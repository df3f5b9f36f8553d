/*
 * Lays the three planes out in one reusable buffer, or points them at memory held elsewhere.
 * Resize returns a borrowed picture to its own storage and lets go of what kept the borrowed
 * planes alive.
 */
#include "codec/yuv_picture.h"

#include <utility>

namespace zembrel {
namespace {

constexpr size_t kAlign = 64;

size_t RoundUp(size_t n) { return (n + kAlign - 1) / kAlign * kAlign; }

}  // namespace

void YuvPicture::Resize(int width, int height) {
  for (const uint8_t*& plane : borrowed_) plane = nullptr;
  keep_.reset();
  width_ = width > 0 ? width : 0;
  height_ = height > 0 ? height : 0;
  size_t at = 0;
  for (int p = kY; p <= kCr; ++p) {
    // Width 100 rounds up to 128, and 64 bytes of slack make the stride 192; its chroma width of
    // 50 gives 128.
    stride_[p] = int(RoundUp(size_t(PlaneWidth(p))) + kAlign);
    offset_[p] = at;
    at += size_t(stride_[p]) * size_t(PlaneHeight(p)) + kAlign;
  }
  // Storage only grows: a smaller picture reuses what a larger one needed.
  if (bytes_.size() < at) bytes_.resize(at);
}

void YuvPicture::Borrow(int width, int height, const uint8_t* const planes[3], const int strides[3],
                        std::shared_ptr<const void> keep) {
  width_ = width > 0 ? width : 0;
  height_ = height > 0 ? height : 0;
  for (int p = kY; p <= kCr; ++p) {
    borrowed_[p] = planes[p];
    stride_[p] = strides[p];
  }
  keep_ = std::move(keep);
}

}  // namespace zembrel
