#include "oracle/byte_differences.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace zembrel
