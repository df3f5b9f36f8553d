#include "oracle/frame_metrics.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace zembrel {
namespace {

// The 8x8 window's SSIM from its sums, in the integer and float steps of the
// reference filter, so that values match it to the last digits.
float WindowSsim(int64_t s1, int64_t s2, int64_t ss, int64_t s12) {
  constexpr int64_t c1 = int64_t(.01 * .01 * 255 * 255 * 64 + .5);
  constexpr int64_t c2 = int64_t(.03 * .03 * 255 * 255 * 64 * 63 + .5);
  int64_t vars = ss * 64 - s1 * s1 - s2 * s2;
  int64_t covar = s12 * 64 - s1 * s2;
  return float(2 * s1 * s2 + c1) * float(2 * covar + c2) /
         (float(s1 * s1 + s2 * s2 + c1) * float(vars + c2));
}

// Planes too small for one 8x8 window: the whole plane as one window.
double WholePlaneSsim(const uint8_t* a, int strideA, const uint8_t* b, int strideB, int width,
                      int height) {
  double n = double(width) * double(height);
  double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      double u = a[size_t(y) * size_t(strideA) + size_t(x)];
      double v = b[size_t(y) * size_t(strideB) + size_t(x)];
      sa += u;
      sb += v;
      saa += u * u;
      sbb += v * v;
      sab += u * v;
    }
  }
  double ma = sa / n, mb = sb / n;
  double va = saa / n - ma * ma, vb = sbb / n - mb * mb, cov = sab / n - ma * mb;
  const double c1 = (0.01 * 255) * (0.01 * 255), c2 = (0.03 * 255) * (0.03 * 255);
  return (2 * ma * mb + c1) * (2 * cov + c2) / ((ma * ma + mb * mb + c1) * (va + vb + c2));
}

}  // namespace

LumaMetrics LumaMeter::Measure(const YuvPicture& picture, const YuvPicture& original) {
  return {Psnr(picture, original), Ssim(picture, original)};
}

double LumaMeter::Psnr(const YuvPicture& picture, const YuvPicture& original) const {
  int width = picture.width();
  int height = picture.height();
  const uint8_t* a = picture.Data(YuvPicture::kY);
  const uint8_t* b = original.Data(YuvPicture::kY);
  uint64_t squares = 0;
  for (int y = 0; y < height; ++y) {
    const uint8_t* ra = a + size_t(y) * size_t(picture.Stride(0));
    const uint8_t* rb = b + size_t(y) * size_t(original.Stride(0));
    uint32_t row = 0;  // 255^2 * 16384 pixels fits
    for (int x = 0; x < width; ++x) {
      int d = int(ra[x]) - int(rb[x]);
      row += uint32_t(d * d);
    }
    squares += row;
  }
  if (squares == 0) return kMaxPsnr;
  double mse = double(squares) / (double(width) * double(height));
  return std::min(kMaxPsnr, 10.0 * std::log10(255.0 * 255.0 / mse));
}

// Sums s1, s2, ss, s12 of each 4x4 block along one row of blocks; `sums` gets
// four values per block.
void LumaMeter::BlockSums(const uint8_t* a, int strideA, const uint8_t* b, int strideB, int blocks,
                          int32_t* sums) {
  size_t width = size_t(blocks) * 4;
  columns_.assign(width * 4, 0);
  int32_t* c1 = columns_.data();
  int32_t* c2 = c1 + width;
  int32_t* css = c2 + width;
  int32_t* c12 = css + width;
  for (int r = 0; r < 4; ++r) {
    const uint8_t* ra = a + size_t(r) * size_t(strideA);
    const uint8_t* rb = b + size_t(r) * size_t(strideB);
    for (size_t x = 0; x < width; ++x) {
      int32_t u = ra[x];
      int32_t v = rb[x];
      c1[x] += u;
      c2[x] += v;
      css[x] += u * u + v * v;
      c12[x] += u * v;
    }
  }
  for (int k = 0; k < blocks; ++k) {
    size_t x = size_t(k) * 4;
    int32_t* out = sums + size_t(k) * 4;
    out[0] = c1[x] + c1[x + 1] + c1[x + 2] + c1[x + 3];
    out[1] = c2[x] + c2[x + 1] + c2[x + 2] + c2[x + 3];
    out[2] = css[x] + css[x + 1] + css[x + 2] + css[x + 3];
    out[3] = c12[x] + c12[x + 1] + c12[x + 2] + c12[x + 3];
  }
}

double LumaMeter::Ssim(const YuvPicture& picture, const YuvPicture& original) {
  const uint8_t* a = picture.Data(YuvPicture::kY);
  const uint8_t* b = original.Data(YuvPicture::kY);
  int strideA = picture.Stride(YuvPicture::kY);
  int strideB = original.Stride(YuvPicture::kY);
  int blocksWide = picture.width() / 4;
  int blocksHigh = picture.height() / 4;
  if (blocksWide < 2 || blocksHigh < 2)
    return WholePlaneSsim(a, strideA, b, strideB, picture.width(), picture.height());

  rows_[0].resize(size_t(blocksWide) * 4);
  rows_[1].resize(size_t(blocksWide) * 4);
  int32_t* current = rows_[0].data();
  int32_t* previous = rows_[1].data();
  BlockSums(a, strideA, b, strideB, blocksWide, current);
  double total = 0;
  for (int z = 1; z < blocksHigh; ++z) {
    std::swap(current, previous);
    size_t row = size_t(z) * 4;
    BlockSums(a + row * size_t(strideA), strideA, b + row * size_t(strideB), strideB, blocksWide,
              current);
    for (int k = 0; k + 1 < blocksWide; ++k) {
      const int32_t* p = previous + size_t(k) * 4;
      const int32_t* c = current + size_t(k) * 4;
      int64_t s[4];
      for (int i = 0; i < 4; ++i) s[i] = int64_t(p[i]) + p[i + 4] + c[i] + c[i + 4];
      total += WindowSsim(s[0], s[1], s[2], s[3]);
    }
  }
  return total / (double(blocksHigh - 1) * double(blocksWide - 1));
}

}  // namespace zembrel
