/*
 * Compares the luma planes of two pictures: PSNR from summed squared differences, SSIM from
 * overlapping 8x8 windows that advance by 4 pixels. SumBlocks reduces a row of 4x4 blocks to four
 * sums per block, RowSsim joins two neighbouring block rows into windows, and BlockSsim drives
 * both down the picture. Measure takes the difference totals from the same block sums and adds the
 * uncovered edges with DifferencesIn. Vector code handles the front of a row and leaves the
 * remainder to narrower or scalar code.
 */
#include "oracle/frame_metrics.h"

#include <algorithm>
#include <cmath>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace zembrel {
namespace {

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
  // Variance is the mean of the squares less the square of the mean, and covariance likewise with
  // the products.
  double va = saa / n - ma * ma, vb = sbb / n - mb * mb, cov = sab / n - ma * mb;
  // The constants keep the divisor above zero on flat planes: two all-black planes give c1 * c2 /
  // (c1 * c2) = 1.
  const double c1 = (0.01 * 255) * (0.01 * 255), c2 = (0.03 * 255) * (0.03 * 255);
  return (2 * ma * mb + c1) * (2 * cov + c2) / ((ma * ma + mb * mb + c1) * (va + vb + c2));
}

}  // namespace

namespace {

struct PixelDifferences {
  uint64_t squares = 0;
  uint64_t absolutes = 0;
};

// The squared and absolute differences of the pixels x0 .. x1 - 1 of rows
// y0 .. y1 - 1.
PixelDifferences DifferencesIn(const YuvPicture& picture, const YuvPicture& original, int x0,
                               int x1, int y0, int y1) {
  const uint8_t* a = picture.Data(YuvPicture::kY);
  const uint8_t* b = original.Data(YuvPicture::kY);
  PixelDifferences sums;
  for (int y = y0; y < y1; ++y) {
    const uint8_t* ra = a + size_t(y) * size_t(picture.Stride(0));
    const uint8_t* rb = b + size_t(y) * size_t(original.Stride(0));
    uint32_t squares = 0;  // 255^2 * 16384 pixels fits
    uint32_t absolutes = 0;
    for (int x = x0; x < x1; ++x) {
      int d = int(ra[x]) - int(rb[x]);
      squares += uint32_t(d * d);
      absolutes += uint32_t(d < 0 ? -d : d);
    }
    // The 32-bit sums restart with each row and are widened here, so only the row's width limits
    // them, not the picture's height.
    sums.squares += squares;
    sums.absolutes += absolutes;
  }
  return sums;
}

double PsnrOf(uint64_t squares, int width, int height) {
  // Identical pictures have no error to divide by, so they get the cap directly. A mean squared
  // error of 1 gives 10 * log10(65025), about 48.13 dB, before the cap is applied.
  if (squares == 0) return kMaxPsnr;
  double mse = double(squares) / (double(width) * double(height));
  return std::min(kMaxPsnr, 10.0 * std::log10(255.0 * 255.0 / mse));
}

}  // namespace

// SSIM's block sums give the squared differences of the pixels they cover
// (ss - 2 s12 per block), so one pass over the planes yields both; the pixels
// right of and below the blocks are added on their own.
LumaMetrics LumaMeter::Measure(const YuvPicture& picture, const YuvPicture& original) {
  // The size comes from `picture` alone, so `original` must be at least as large.
  int width = picture.width();
  int height = picture.height();
  // Below 8 pixels either way there are fewer than two blocks and so no window; BlockSsim would
  // divide by zero windows.
  if (width / 4 < 2 || height / 4 < 2) {
    PixelDifferences all = DifferencesIn(picture, original, 0, width, 0, height);
    return {PsnrOf(all.squares, width, height), Ssim(picture, original), all.squares,
            all.absolutes};
  }
  uint64_t squares = 0;
  uint64_t absolutes = 0;
  double ssim = BlockSsim(picture, original, &squares, &absolutes);
  // A width of 722 has 180 whole blocks covering 720 pixels, which leaves columns 720 and 721 for
  // the edge strips.
  int coveredWidth = width / 4 * 4;
  int coveredHeight = height / 4 * 4;
  // The right strip stops at the covered height and the bottom strip spans the full width, so the
  // corner is counted once. A strip is empty when the size is a multiple of 4.
  for (PixelDifferences edge :
       {DifferencesIn(picture, original, coveredWidth, width, 0, coveredHeight),
        DifferencesIn(picture, original, 0, width, coveredHeight, height)}) {
    squares += edge.squares;
    absolutes += edge.absolutes;
  }
  return {PsnrOf(squares, width, height), ssim, squares, absolutes};
}

double LumaMeter::Psnr(const YuvPicture& picture, const YuvPicture& original) const {
  int width = picture.width();
  int height = picture.height();
  // Counts the pixels directly without any SSIM work; the integer total is the one Measure reaches
  // from blocks and edges, so both give the same PSNR.
  return PsnrOf(DifferencesIn(picture, original, 0, width, 0, height).squares, width, height);
}

void LumaMeter::BlockRow::Resize(size_t blocks) {
  // One entry per 4x4 block: s1 and s2 sum the pixels of the two pictures, ss the squares of both,
  // and s12 their products.
  for (std::vector<int32_t>* v : {&s1, &s2, &ss, &s12}) v->resize(blocks);
}

// Each block's squared differences: sum (u - v)^2 = ss - 2 s12.
uint64_t LumaMeter::RowSquares(const BlockRow& row, int blocks) {
  uint64_t total = 0;
  // For one pixel pair 10 and 7, ss is 149 and s12 is 70, leaving 149 - 140 = 9, the square of 3.
  // The result is never negative, so the cast to unsigned loses nothing.
  for (size_t k = 0; k < size_t(blocks); ++k) total += uint32_t(row.ss[k] - 2 * row.s12[k]);
  return total;
}

namespace {

// Returns the block's absolute differences.
uint32_t SumBlock(const uint8_t* a, int strideA, const uint8_t* b, int strideB, int32_t out[4]) {
  int32_t s1 = 0, s2 = 0, ss = 0, s12 = 0;
  uint32_t absolutes = 0;
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      int32_t u = a[size_t(y) * size_t(strideA) + size_t(x)];
      int32_t v = b[size_t(y) * size_t(strideB) + size_t(x)];
      s1 += u;
      s2 += v;
      ss += u * u + v * v;
      s12 += u * v;
      absolutes += uint32_t(u > v ? u - v : v - u);
    }
  }
  out[0] = s1;
  out[1] = s2;
  out[2] = ss;
  out[3] = s12;
  return absolutes;
}

#if defined(__x86_64__)
bool HasAvx2() {
  // Static, so the processor is asked once and not for every block row.
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

// Four blocks (16 pixels) a step, as the SSE2 steps below sum two: pairwise
// sums of 16-bit pixels per 32-bit lane, folded into blocks by hadd, the
// halves' 64-bit quarters put in block order; the absolute differences by
// psadbw into `absolutes`. Returns the blocks done.
__attribute__((target("avx2"))) int Avx2SumBlocks(const uint8_t* a, int strideA, const uint8_t* b,
                                                  int strideB, int blocks, int32_t* s1Out,
                                                  int32_t* s2Out, int32_t* ssOut, int32_t* s12Out,
                                                  uint64_t& absolutes) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i ones = _mm256_set1_epi16(1);
  __m128i differences = _mm_setzero_si128();
  int k = 0;
  // A step loads 16 bytes per row, exactly its four blocks, so no read goes past the pixels the
  // blocks cover.
  for (; k + 4 <= blocks; k += 4) {
    __m256i s1 = zero, s2 = zero, ss = zero, s12 = zero;
    for (int y = 0; y < 4; ++y) {
      __m128i bytesA = _mm_loadu_si128(
          reinterpret_cast<const __m128i*>(a + size_t(y) * size_t(strideA) + size_t(k) * 4));
      __m128i bytesB = _mm_loadu_si128(
          reinterpret_cast<const __m128i*>(b + size_t(y) * size_t(strideB) + size_t(k) * 4));
      differences = _mm_add_epi64(differences, _mm_sad_epu8(bytesA, bytesB));
      __m256i u = _mm256_cvtepu8_epi16(bytesA);
      __m256i v = _mm256_cvtepu8_epi16(bytesB);
      // A 16-bit lane adds up four rows of one column, at most 4 * 255 = 1020, so it cannot
      // overflow.
      s1 = _mm256_add_epi16(s1, u);
      s2 = _mm256_add_epi16(s2, v);
      // The madd products are already added in neighbouring pairs, so each 32-bit lane covers two
      // columns and two lanes make a block.
      ss = _mm256_add_epi32(ss, _mm256_add_epi32(_mm256_madd_epi16(u, u), _mm256_madd_epi16(v, v)));
      s12 = _mm256_add_epi32(s12, _mm256_madd_epi16(u, v));
    }
    // Per 128-bit half: [first of the half's two blocks, second] of each sum.
    __m256i sums = _mm256_hadd_epi32(_mm256_madd_epi16(s1, ones), _mm256_madd_epi16(s2, ones));
    __m256i squares = _mm256_hadd_epi32(ss, s12);
    // The hadd leaves the quarters as s1 of blocks 0-1, s2 of 0-1, s1 of 2-3, s2 of 2-3. Swapping
    // the middle two puts all of s1 in the low half and all of s2 in the high half, ready to
    // store.
    sums = _mm256_permute4x64_epi64(sums, _MM_SHUFFLE(3, 1, 2, 0));
    squares = _mm256_permute4x64_epi64(squares, _MM_SHUFFLE(3, 1, 2, 0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(s1Out + k), _mm256_castsi256_si128(sums));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(s2Out + k), _mm256_extracti128_si256(sums, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(ssOut + k), _mm256_castsi256_si128(squares));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(s12Out + k), _mm256_extracti128_si256(squares, 1));
  }
  // The psadbw instruction keeps a separate sum for each 8 bytes, so both 64-bit halves have to be
  // added.
  absolutes += uint64_t(_mm_cvtsi128_si64(differences)) +
               uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(differences, differences)));
  return k;
}
#endif

#if defined(__SSE2__)
// Lanes 0 and 2 of the pairwise sums of four 32-bit lanes: two blocks' sums.
inline void StorePairs(__m128i v, int32_t* out) {
  // The shift brings lane 1 onto lane 0 and lane 3 onto lane 2: lanes 3, 4, 5, 6 give 7 and 11.
  // What is left in lanes 1 and 3 is ignored.
  __m128i pairs = _mm_add_epi32(v, _mm_srli_epi64(v, 32));
  out[0] = _mm_cvtsi128_si32(pairs);
  out[1] = _mm_cvtsi128_si32(_mm_unpackhi_epi64(pairs, pairs));
}
#endif

}  // namespace

// Two blocks (8 pixels) a step: 16-bit pixels, pairwise products summed by
// madd, four rows accumulated, then each pair of lanes folded into its block.
uint64_t LumaMeter::SumBlocks(const uint8_t* a, int strideA, const uint8_t* b, int strideB,
                              int blocks, BlockRow& row) {
  // The block index runs on through all the loops below. With AVX2, 11 blocks are split into 8
  // there, 2 in the SSE2 loop and 1 in the scalar loop.
  int k = 0;
  uint64_t absolutes = 0;
#if defined(__x86_64__)
  if (HasAvx2()) {
    k = Avx2SumBlocks(a, strideA, b, strideB, blocks, row.s1.data(), row.s2.data(), row.ss.data(),
                      row.s12.data(), absolutes);
  }
#endif
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i ones = _mm_set1_epi16(1);
  __m128i differences = zero;
  for (; k + 2 <= blocks; k += 2) {
    __m128i s1 = zero, s2 = zero, ss = zero, s12 = zero;
    for (int y = 0; y < 4; ++y) {
      // Loads only 8 bytes, the two blocks of this step, and clears the upper half.
      __m128i bytesA = _mm_loadl_epi64(
          reinterpret_cast<const __m128i*>(a + size_t(y) * size_t(strideA) + size_t(k) * 4));
      __m128i bytesB = _mm_loadl_epi64(
          reinterpret_cast<const __m128i*>(b + size_t(y) * size_t(strideB) + size_t(k) * 4));
      differences = _mm_add_epi64(differences, _mm_sad_epu8(bytesA, bytesB));
      __m128i u = _mm_unpacklo_epi8(bytesA, zero);
      __m128i v = _mm_unpacklo_epi8(bytesB, zero);
      s1 = _mm_add_epi16(s1, u);
      s2 = _mm_add_epi16(s2, v);
      ss = _mm_add_epi32(ss, _mm_add_epi32(_mm_madd_epi16(u, u), _mm_madd_epi16(v, v)));
      s12 = _mm_add_epi32(s12, _mm_madd_epi16(u, v));
    }
    int32_t pair[2];
    StorePairs(_mm_madd_epi16(s1, ones), pair);
    row.s1[size_t(k)] = pair[0];
    row.s1[size_t(k) + 1] = pair[1];
    StorePairs(_mm_madd_epi16(s2, ones), pair);
    row.s2[size_t(k)] = pair[0];
    row.s2[size_t(k) + 1] = pair[1];
    StorePairs(ss, pair);
    row.ss[size_t(k)] = pair[0];
    row.ss[size_t(k) + 1] = pair[1];
    StorePairs(s12, pair);
    row.s12[size_t(k)] = pair[0];
    row.s12[size_t(k) + 1] = pair[1];
  }
  // The upper half of each load is zero, so the low 64 bits hold the whole sum.
  absolutes += uint64_t(_mm_cvtsi128_si64(differences));
#endif
  // Takes the odd last block, or the whole row where no vector code was built in.
  for (; k < blocks; ++k) {
    int32_t out[4];
    absolutes += SumBlock(a + size_t(k) * 4, strideA, b + size_t(k) * 4, strideB, out);
    row.s1[size_t(k)] = out[0];
    row.s2[size_t(k)] = out[1];
    row.ss[size_t(k)] = out[2];
    row.s12[size_t(k)] = out[3];
  }
  return absolutes;
}

namespace {

// Rounded to whole numbers, 416 here and 235963 below, so that they can be added to the integer
// sums before the conversion to float.
constexpr int32_t kC1 = int32_t(.01 * .01 * 255 * 255 * 64 + .5);
constexpr int32_t kC2 = int32_t(.03 * .03 * 255 * 255 * 64 * 63 + .5);

// One window from its sums, in the integer and float steps of the reference
// filter (every integer fits 32 bits), so that values match it.
float WindowSsim(int32_t s1, int32_t s2, int32_t ss, int32_t s12) {
  // A window has 64 pixels, so 64 times the sum of squares less the squared sums is the two
  // variances together, scaled by 64 * 64. With all pixels 255, s1 is 16320 and ss * 64 is
  // 532,684,800, well inside 31 bits, and the result is 0.
  int32_t vars = ss * 64 - s1 * s1 - s2 * s2;
  int32_t covar = s12 * 64 - s1 * s2;
  return float(2 * s1 * s2 + kC1) * float(2 * covar + kC2) /
         (float(s1 * s1 + s2 * s2 + kC1) * float(vars + kC2));
}

double ScalarRowSsim(const int32_t* const above[4], const int32_t* const below[4], int first,
                     int windows) {
  double total = 0;
  // Starts at `first`, where the vector code stopped. Window k takes blocks k and k + 1 of both
  // rows, so the arrays need one more entry than there are windows.
  for (int k = first; k < windows; ++k) {
    int32_t s[4];
    for (int i = 0; i < 4; ++i)
      s[i] = above[i][k] + above[i][k + 1] + below[i][k] + below[i][k + 1];
    total += WindowSsim(s[0], s[1], s[2], s[3]);
  }
  return total;
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) inline __m256i Load8(const int32_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// Eight windows a step, the same integer and float steps in 32-bit lanes.
__attribute__((target("avx2"))) double Avx2RowSsim(const int32_t* const above[4],
                                                   const int32_t* const below[4], int windows,
                                                   int& done) {
  const __m256i c1 = _mm256_set1_epi32(kC1);
  const __m256i c2 = _mm256_set1_epi32(kC2);
  __m256d total = _mm256_setzero_pd();
  int k = 0;
  // The second load of a step ends at entry k + 8. As there is one block more than windows, that
  // is still inside the row.
  for (; k + 8 <= windows; k += 8) {
    __m256i s[4];
    for (int i = 0; i < 4; ++i) {
      s[i] = _mm256_add_epi32(_mm256_add_epi32(Load8(above[i] + k), Load8(above[i] + k + 1)),
                              _mm256_add_epi32(Load8(below[i] + k), Load8(below[i] + k + 1)));
    }
    __m256i s1s2 = _mm256_mullo_epi32(s[0], s[1]);
    __m256i squares =
        _mm256_add_epi32(_mm256_mullo_epi32(s[0], s[0]), _mm256_mullo_epi32(s[1], s[1]));
    __m256i vars = _mm256_sub_epi32(_mm256_slli_epi32(s[2], 6), squares);
    __m256i covar = _mm256_sub_epi32(_mm256_slli_epi32(s[3], 6), s1s2);
    __m256 a = _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_add_epi32(s1s2, s1s2), c1));
    __m256 b = _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_add_epi32(covar, covar), c2));
    __m256 c = _mm256_cvtepi32_ps(_mm256_add_epi32(squares, c1));
    __m256 d = _mm256_cvtepi32_ps(_mm256_add_epi32(vars, c2));
    __m256 r = _mm256_div_ps(_mm256_mul_ps(a, b), _mm256_mul_ps(c, d));
    // The float quotients are widened to double before they are added, as in ScalarRowSsim.
    total = _mm256_add_pd(total, _mm256_cvtps_pd(_mm256_castps256_ps128(r)));
    total = _mm256_add_pd(total, _mm256_cvtps_pd(_mm256_extractf128_ps(r, 1)));
  }
  // Tells the caller how many windows are in the total, so that the scalar loop neither repeats
  // nor skips one.
  done = k;
  double lanes[4];
  _mm256_storeu_pd(lanes, total);
  return lanes[0] + lanes[1] + lanes[2] + lanes[3];
}

#endif

}  // namespace

// The windows of two block rows, each 2x2 blocks.
double LumaMeter::RowSsim(const BlockRow& above, const BlockRow& below, int windows) {
  // The order s1, s2, ss, s12 matters: both row functions pick the sums by index.
  const int32_t* const a[4] = {above.s1.data(), above.s2.data(), above.ss.data(), above.s12.data()};
  const int32_t* const b[4] = {below.s1.data(), below.s2.data(), below.ss.data(), below.s12.data()};
  double total = 0;
  int done = 0;
#if defined(__x86_64__)
  if (HasAvx2()) total = Avx2RowSsim(a, b, windows, done);
#endif
  return total + ScalarRowSsim(a, b, done, windows);
}

double LumaMeter::Ssim(const YuvPicture& picture, const YuvPicture& original) {
  if (picture.width() / 4 < 2 || picture.height() / 4 < 2) {
    return WholePlaneSsim(picture.Data(YuvPicture::kY), picture.Stride(YuvPicture::kY),
                          original.Data(YuvPicture::kY), original.Stride(YuvPicture::kY),
                          picture.width(), picture.height());
  }
  // Null outputs make BlockSsim leave out the difference totals, which are wanted only by Measure.
  return BlockSsim(picture, original, nullptr, nullptr);
}

// With `squares` and `absolutes`, the squared and absolute differences of the
// pixels the blocks cover are added to them.
double LumaMeter::BlockSsim(const YuvPicture& picture, const YuvPicture& original,
                            uint64_t* squares, uint64_t* absolutes) {
  const uint8_t* a = picture.Data(YuvPicture::kY);
  const uint8_t* b = original.Data(YuvPicture::kY);
  int strideA = picture.Stride(YuvPicture::kY);
  int strideB = original.Stride(YuvPicture::kY);
  // Columns and rows beyond the last whole block do not enter the SSIM.
  int blocksWide = picture.width() / 4;
  int blocksHigh = picture.height() / 4;

  // The two row buffers belong to the meter and are overwritten here, so calls on one meter must
  // not overlap.
  rows_[0].Resize(size_t(blocksWide));
  rows_[1].Resize(size_t(blocksWide));
  BlockRow* current = &rows_[0];
  BlockRow* previous = &rows_[1];
  // The first block row only fills the buffers; a window needs two rows, so scoring starts with
  // the second.
  uint64_t covered = SumBlocks(a, strideA, b, strideB, blocksWide, *current);
  if (squares) *squares += RowSquares(*current, blocksWide);
  double total = 0;
  for (int z = 1; z < blocksHigh; ++z) {
    // The row just summed becomes the upper one and the older buffer is overwritten. Each block
    // row is therefore summed once, although an inner row serves the windows above and below it.
    std::swap(current, previous);
    size_t row = size_t(z) * 4;
    covered += SumBlocks(a + row * size_t(strideA), strideA, b + row * size_t(strideB), strideB,
                         blocksWide, *current);
    if (squares) *squares += RowSquares(*current, blocksWide);
    total += RowSsim(*previous, *current, blocksWide - 1);
  }
  if (absolutes) *absolutes += covered;
  // The mean over all windows: 720x576 has 180 by 144 blocks and so 179 * 143 = 25597 windows.
  // Both callers make sure there are at least two blocks each way, which keeps the divisor above
  // zero.
  return total / (double(blocksHigh - 1) * double(blocksWide - 1));
}

}  // namespace zembrel
