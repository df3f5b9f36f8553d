#include "oracle/byte_differences.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace zembrel {
namespace {

struct Reference {
  int64_t low = 0;
  int64_t fast = 0;
};

// The definition, byte by byte.
Reference PlainSums(const uint8_t* low, const uint8_t* fast, const uint8_t* original, size_t n) {
  Reference r;
  for (size_t i = 0; original && i < n; ++i) {
    if (low && low[i] != original[i]) r.low += std::abs(int(low[i]) - int(original[i]));
    if (fast && fast[i] != original[i]) r.fast += std::abs(int(fast[i]) - int(original[i]));
  }
  return r;
}

std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(n);
  for (uint8_t& b : bytes) b = uint8_t(random());
  return bytes;
}

const DifferenceKernel kKernels[] = {DifferenceKernel::Scalar, DifferenceKernel::Sse2,
                                     DifferenceKernel::Avx2};

const char* Name(DifferenceKernel kernel) {
  switch (kernel) {
    case DifferenceKernel::Scalar:
      return "scalar";
    case DifferenceKernel::Sse2:
      return "sse2";
    case DifferenceKernel::Avx2:
      return "avx2";
  }
  return "?";
}

// Every kernel the machine has, and the one SumByteDifferences picks, agree with
// the definition on lengths around the vector widths, from unaligned starts, and
// with each buffer missing in turn.
TEST(SumByteDifferences, AgreesWithThePlainLoop) {
  const size_t lengths[] = {0, 1, 15, 16, 17, 31, 32, 33, 63, 65, 1000003};
  for (size_t n : lengths) {
    // One byte in front, so that the data starts off any vector alignment.
    std::vector<uint8_t> low = RandomBytes(n + 1, 1), fast = RandomBytes(n + 1, 2),
                         original = RandomBytes(n + 1, 3);
    const uint8_t* l = low.data() + 1;
    const uint8_t* f = fast.data() + 1;
    const uint8_t* o = original.data() + 1;
    struct Buffers {
      const uint8_t *low, *fast, *original;
    } cases[] = {
        {l, f, o}, {nullptr, f, o}, {l, nullptr, o}, {l, f, nullptr}, {nullptr, nullptr, o}};
    for (const Buffers& c : cases) {
      Reference want = PlainSums(c.low, c.fast, c.original, n);
      ByteDifferenceSums got = SumByteDifferences(c.low, c.fast, c.original, n);
      EXPECT_EQ(got.low, want.low) << "n=" << n;
      EXPECT_EQ(got.fast, want.fast) << "n=" << n;
      for (DifferenceKernel kernel : kKernels) {
        if (!DifferenceKernelAvailable(kernel)) continue;
        got = SumByteDifferencesWith(kernel, c.low, c.fast, c.original, n);
        EXPECT_EQ(got.low, want.low) << Name(kernel) << " n=" << n;
        EXPECT_EQ(got.fast, want.fast) << Name(kernel) << " n=" << n;
      }
    }
  }
}

TEST(SumByteDifferences, ScalarAndSse2AreAlwaysThere) {
  EXPECT_TRUE(DifferenceKernelAvailable(DifferenceKernel::Scalar));
#if defined(__x86_64__)
  EXPECT_TRUE(DifferenceKernelAvailable(DifferenceKernel::Sse2));
#endif
}

TEST(SumByteDifferences, DifferenceIsAbsoluteInBothDirections) {
  const uint8_t original[] = {200, 10, 7};
  const uint8_t low[] = {10, 200, 7};
  const uint8_t fast[] = {201, 9, 7};
  ByteDifferenceSums sums = SumByteDifferences(low, fast, original, 3);
  EXPECT_EQ(sums.low, 380);
  EXPECT_EQ(sums.fast, 2);
}

// 20 MB of 0 against 255: 5.1e9, beyond what 32-bit sums hold.
TEST(SumByteDifferences, LargePictureSumsDoNotOverflow) {
  const size_t n = 20'000'000;
  std::vector<uint8_t> black(n, 0), white(n, 255);
  for (DifferenceKernel kernel : kKernels) {
    if (!DifferenceKernelAvailable(kernel)) continue;
    ByteDifferenceSums sums =
        SumByteDifferencesWith(kernel, white.data(), black.data(), black.data(), n);
    EXPECT_EQ(sums.low, 5'100'000'000) << Name(kernel);
    EXPECT_EQ(sums.fast, 0) << Name(kernel);
  }
  EXPECT_EQ(SumByteDifferences(black.data(), white.data(), white.data(), n).low, 5'100'000'000);
}

// The rows of a packed bitmap (bottom row first, `rowBytes` apart) laid out
// another way: top-down, or bottom-up with rows further apart.
struct LaidOut {
  std::vector<uint8_t> storage;
  PixelRows rows;
};

LaidOut Lay(const std::vector<uint8_t>& dib, size_t rowBytes, int height, bool topDown,
            size_t gap) {
  LaidOut out;
  size_t stride = rowBytes + gap;
  out.storage.assign(stride * size_t(height), 0xa5);
  for (int y = 0; y < height; ++y) {
    size_t at = size_t(topDown ? height - 1 - y : y) * stride;
    std::copy_n(dib.begin() + long(size_t(y) * rowBytes), rowBytes, out.storage.begin() + long(at));
  }
  out.rows.rowBytes = rowBytes;
  out.rows.height = height;
  out.rows.bottom = out.storage.data() + (topDown ? size_t(height - 1) * stride : 0);
  out.rows.step = topDown ? -ptrdiff_t(stride) : ptrdiff_t(stride);
  return out;
}

// Whatever way up and however far apart the rows lie, the sums are those of
// the packed bitmaps' first `size` bytes (padding in, the top row's tail out
// when `size` counts pixels only), with each picture missing in turn; rows of
// different lengths pair the same bytes as the packed bitmaps do.
TEST(SumRowDifferences, SumsWhatThePackedBitmapsSum) {
  struct Case {
    size_t rowBytes;
    int height;
    size_t size;
  };
  const Case cases[] = {{200, 50, 66 * 50 * 3}, {2160, 9, 2160 * 9}, {4, 1, 3}, {12, 3, 0}};
  for (const Case& c : cases) {
    size_t bytes = c.rowBytes * size_t(c.height);
    std::vector<uint8_t> low = RandomBytes(bytes, 4), fast = RandomBytes(bytes, 5),
                         original = RandomBytes(bytes, 6);
    for (int layout = 0; layout < 4; ++layout) {
      LaidOut l = Lay(low, c.rowBytes, c.height, layout & 1, 0);
      LaidOut f = Lay(fast, c.rowBytes, c.height, layout & 2, 7);
      LaidOut o = Lay(original, c.rowBytes, c.height, layout == 1, 64);
      for (int missing = 0; missing < 4; ++missing) {
        const PixelRows* lr = missing == 1 ? nullptr : &l.rows;
        const PixelRows* fr = missing == 2 ? nullptr : &f.rows;
        const PixelRows* orr = missing == 3 ? nullptr : &o.rows;
        Reference want = PlainSums(lr ? low.data() : nullptr, fr ? fast.data() : nullptr,
                                   orr ? original.data() : nullptr, c.size);
        ByteDifferenceSums got = SumRowDifferences(lr, fr, orr, c.size);
        EXPECT_EQ(got.low, want.low)
            << c.rowBytes << " layout " << layout << " missing " << missing;
        EXPECT_EQ(got.fast, want.fast)
            << c.rowBytes << " layout " << layout << " missing " << missing;
      }
    }
  }
  // 8 rows of 12 bytes against 12 rows of 8: the same 96 bytes, paired by offset.
  std::vector<uint8_t> wide = RandomBytes(96, 7), narrow = RandomBytes(96, 8);
  LaidOut w = Lay(wide, 12, 8, true, 3);
  LaidOut n = Lay(narrow, 8, 12, false, 0);
  Reference want = PlainSums(narrow.data(), nullptr, wide.data(), 90);
  EXPECT_EQ(SumRowDifferences(&n.rows, nullptr, &w.rows, 90).low, want.low);
}

}  // namespace
}  // namespace zembrel
