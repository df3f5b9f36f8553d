/*
 * Adds up absolute byte differences of up to two pictures against an original. SumRowDifferences
 * works row by row when the row lengths agree and otherwise copies the pictures into flat blocks;
 * both ways end in SumByteDifferences. That picks the widest usable kernel once, and SumWith sorts
 * out missing pictures before calling it. A vector kernel passes the bytes left after its last
 * full step to the next narrower one, down to the scalar loop, so any size is covered.
 */
#include "oracle/byte_differences.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#define ZEMBREL_X86 1
#endif

namespace zembrel {
namespace {

// Each kernel sums |a[i] - o[i]| (and |b[i] - o[i]| when b is given) over n bytes.
struct Sums {
  uint64_t a = 0;
  uint64_t b = 0;
};

Sums ScalarSums(const uint8_t* a, const uint8_t* b, const uint8_t* o, size_t n) {
  Sums s;
  for (size_t i = 0; i < n; ++i) {
    int x = o[i];
    // Subtracting the smaller from the larger keeps the value non-negative before the cast to
    // unsigned.
    s.a += uint64_t(a[i] > x ? a[i] - x : x - a[i]);
    if (b) s.b += uint64_t(b[i] > x ? b[i] - x : x - b[i]);
  }
  return s;
}

#if defined(ZEMBREL_X86) && defined(__SSE2__)

// The sum-of-absolute-differences instruction leaves one sum per eight bytes in a 64-bit lane;
// this joins the two lanes.
uint64_t AddLanes(__m128i v) {
  return uint64_t(_mm_cvtsi128_si64(v)) + uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(v, v)));
}

__m128i Load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

Sums Sse2Sums(const uint8_t* a, const uint8_t* b, const uint8_t* o, size_t n) {
  __m128i accA = _mm_setzero_si128();
  __m128i accB = _mm_setzero_si128();
  size_t i = 0;
  // Testing b once out here keeps the test out of the loop.
  if (b) {
    for (; i + 16 <= n; i += 16) {
      __m128i vo = Load16(o + i);
      // A step adds at most 8 * 255 = 2040 to a 64-bit lane, so the accumulators need no folding
      // on the way.
      accA = _mm_add_epi64(accA, _mm_sad_epu8(Load16(a + i), vo));
      accB = _mm_add_epi64(accB, _mm_sad_epu8(Load16(b + i), vo));
    }
  } else {
    for (; i + 16 <= n; i += 16)
      accA = _mm_add_epi64(accA, _mm_sad_epu8(Load16(a + i), Load16(o + i)));
  }
  // With n = 37 the loop covers 32 bytes and the scalar code the last 5. A null b must stay null,
  // not become null plus an offset.
  Sums tail = ScalarSums(a + i, b ? b + i : nullptr, o + i, n - i);
  return {AddLanes(accA) + tail.a, AddLanes(accB) + tail.b};
}

// The target attribute allows AVX2 instructions in this function alone, so it must run only on a
// processor that has them; KernelFor checks that.
__attribute__((target("avx2"))) uint64_t AddLanes(__m256i v) {
  __m128i half = _mm_add_epi64(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
  return uint64_t(_mm_cvtsi128_si64(half)) +
         uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(half, half)));
}

__attribute__((target("avx2"))) __m256i Load32(const uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

__attribute__((target("avx2"))) Sums Avx2Sums(const uint8_t* a, const uint8_t* b, const uint8_t* o,
                                              size_t n) {
  __m256i accA = _mm256_setzero_si256();
  __m256i accB = _mm256_setzero_si256();
  size_t i = 0;
  if (b) {
    for (; i + 32 <= n; i += 32) {
      __m256i vo = Load32(o + i);
      accA = _mm256_add_epi64(accA, _mm256_sad_epu8(Load32(a + i), vo));
      accB = _mm256_add_epi64(accB, _mm256_sad_epu8(Load32(b + i), vo));
    }
  } else {
    for (; i + 32 <= n; i += 32)
      accA = _mm256_add_epi64(accA, _mm256_sad_epu8(Load32(a + i), Load32(o + i)));
  }
  // For 55 bytes, 32 are summed here, 16 by SSE2 and 7 by the scalar loop.
  Sums tail = Sse2Sums(a + i, b ? b + i : nullptr, o + i, n - i);
  return {AddLanes(accA) + tail.a, AddLanes(accB) + tail.b};
}

#endif

using KernelFunction = Sums (*)(const uint8_t*, const uint8_t*, const uint8_t*, size_t);

// Returns null for a kernel that is not built in or that the processor cannot run, so callers must
// test the result.
KernelFunction KernelFor(DifferenceKernel kernel) {
  switch (kernel) {
#if defined(ZEMBREL_X86) && defined(__SSE2__)
    case DifferenceKernel::Sse2:
      return Sse2Sums;
    case DifferenceKernel::Avx2:
      return __builtin_cpu_supports("avx2") ? Avx2Sums : nullptr;
#endif
    case DifferenceKernel::Scalar:
      return ScalarSums;
    default:
      return nullptr;
  }
}

DifferenceKernel BestKernel() {
  // Widest first; the scalar kernel exists in every build, so the choice cannot fail.
  for (DifferenceKernel k : {DifferenceKernel::Avx2, DifferenceKernel::Sse2})
    if (KernelFor(k)) return k;
  return DifferenceKernel::Scalar;
}

ByteDifferenceSums SumWith(KernelFunction kernel, const uint8_t* low, const uint8_t* fast,
                           const uint8_t* original, size_t size) {
  ByteDifferenceSums sums;
  if (!original || size == 0) return sums;
  if (low) {
    Sums s = kernel(low, fast, original, size);
    sums.low = int64_t(s.a);
    sums.fast = int64_t(s.b);
  } else if (fast) {
    // Kernels need their first picture, so a FAST picture without a LOW one takes that place and
    // its sum comes back in a.
    sums.fast = int64_t(kernel(fast, nullptr, original, size).a);
  }
  return sums;
}

// The first `size` bytes of the rows, bottom row first, in one block.
std::vector<uint8_t> Flattened(const PixelRows& rows, size_t size) {
  // Zero-filled, so bytes beyond the picture's last row count as 0 in the comparison.
  std::vector<uint8_t> flat(size);
  for (size_t offset = 0, y = 0; offset < size && y < size_t(rows.height); ++y) {
    size_t n = std::min(rows.rowBytes, size - offset);
    std::memcpy(flat.data() + offset, rows.Row(int(y)), n);
    offset += n;
  }
  return flat;
}

}  // namespace

ByteDifferenceSums SumRowDifferences(const PixelRows* low, const PixelRows* fast,
                                     const PixelRows* original, size_t size) {
  if (!original || size == 0) return {};
  size_t rowBytes = original->rowBytes;
  bool sameRows = (!low || low->rowBytes == rowBytes) && (!fast || fast->rowBytes == rowBytes);
  // Rows of zero bytes go this way too, as the row count below divides by rowBytes.
  if (!sameRows || rowBytes == 0) {
    // Rows of different lengths pair bytes across rows: compare the blocks.
    std::vector<uint8_t> l, f, o = Flattened(*original, size);
    if (low) l = Flattened(*low, size);
    if (fast) f = Flattened(*fast, size);
    return SumByteDifferences(low ? l.data() : nullptr, fast ? f.data() : nullptr, o.data(), size);
  }
  ByteDifferenceSums sums;
  // Rounded up to take in a partial last row: 250 bytes in rows of 100 make three rows, the last
  // compared over 50 bytes. The picture with the fewest rows sets the limit for both sums.
  int rows = int(std::min<size_t>((size + rowBytes - 1) / rowBytes, size_t(original->height)));
  if (low) rows = std::min(rows, low->height);
  if (fast) rows = std::min(rows, fast->height);
  for (int y = 0; y < rows; ++y) {
    size_t n = std::min(rowBytes, size - size_t(y) * rowBytes);
    ByteDifferenceSums row = SumByteDifferences(low ? low->Row(y) : nullptr,
                                                fast ? fast->Row(y) : nullptr, original->Row(y), n);
    sums.low += row.low;
    sums.fast += row.fast;
  }
  return sums;
}

bool DifferenceKernelAvailable(DifferenceKernel kernel) { return KernelFor(kernel) != nullptr; }

ByteDifferenceSums SumByteDifferencesWith(DifferenceKernel kernel, const uint8_t* low,
                                          const uint8_t* fast, const uint8_t* original,
                                          size_t size) {
  KernelFunction function = KernelFor(kernel);
  // An unavailable kernel gives zero sums, which look like equal pictures;
  // DifferenceKernelAvailable tells the two apart.
  return function ? SumWith(function, low, fast, original, size) : ByteDifferenceSums{};
}

ByteDifferenceSums SumByteDifferences(const uint8_t* low, const uint8_t* fast,
                                      const uint8_t* original, size_t size) {
  // Chosen on the first call and kept; the language makes this initialization safe when several
  // threads arrive at once.
  static const KernelFunction best = KernelFor(BestKernel());
  return SumWith(best, low, fast, original, size);
}

}  // namespace zembrel
