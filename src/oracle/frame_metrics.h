#pragma once

// The standard quality metrics of one decoded picture against the original's,
// on the luma planes of their Y'CbCr 4:2:0 forms: PSNR in dB and SSIM, computed
// as ffmpeg's psnr and ssim filters compute them (SSIM over 8x8 windows placed
// every 4 pixels), so that figures can be checked with that tool. The same
// pass sums the luma's squared and absolute differences.

#include <cstdint>
#include <vector>

#include "codec/yuv_picture.h"

namespace zembrel {

// A picture identical to the original has no finite PSNR; it counts as this,
// and no frame counts as more.
inline constexpr double kMaxPsnr = 100.0;

struct LumaMetrics {
  double psnr = 0;
  double ssim = 0;
  uint64_t squares = 0;    // the luma squared errors the PSNR is made from
  uint64_t absolutes = 0;  // the luma absolute differences
};

// Measures pictures of one size after another, reusing its scratch space.
// Not to be shared between threads.
class LumaMeter {
 public:
  // Both pictures must have the same size (SameSize). Measure gives the values
  // Psnr and Ssim give, in one pass over the planes.
  LumaMetrics Measure(const YuvPicture& picture, const YuvPicture& original);
  double Psnr(const YuvPicture& picture, const YuvPicture& original) const;
  double Ssim(const YuvPicture& picture, const YuvPicture& original);

 private:
  // Sums of one row of 4x4 blocks, one array per sum (s1, s2, ss, s12).
  struct BlockRow {
    std::vector<int32_t> s1, s2, ss, s12;
    void Resize(size_t blocks);
  };
  // Returns the absolute differences of the pixels the blocks cover.
  static uint64_t SumBlocks(const uint8_t* a, int strideA, const uint8_t* b, int strideB,
                            int blocks, BlockRow& row);
  static double RowSsim(const BlockRow& above, const BlockRow& below, int windows);
  static uint64_t RowSquares(const BlockRow& row, int blocks);
  double BlockSsim(const YuvPicture& picture, const YuvPicture& original, uint64_t* squares,
                   uint64_t* absolutes);

  BlockRow rows_[2];
};

inline bool SameSize(const YuvPicture& a, const YuvPicture& b) {
  return !a.empty() && a.width() == b.width() && a.height() == b.height();
}

}  // namespace zembrel
