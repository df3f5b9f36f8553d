#pragma once

// The oracle's measuring instrument: sums of absolute byte differences of the
// LOW and the FAST picture against the original's. Every byte counts the same;
// the sums are 64-bit so that large pictures cannot overflow them.

#include <cstddef>
#include <cstdint>

#include "codec/frame_decoder.h"

namespace zembrel {

struct ByteDifferenceSums {
  int64_t low = 0;
  int64_t fast = 0;
};

// Sums over `size` bytes; a missing LOW or FAST buffer adds nothing to its sum,
// a missing original adds nothing to either. Uses the widest vector unit the
// processor has.
ByteDifferenceSums SumByteDifferences(const uint8_t* low, const uint8_t* fast,
                                      const uint8_t* original, size_t size);

// The same sums over the first `size` bytes of the pictures as packed-bitmap
// rows, bottom row first, each picture's rows wherever they lie; a missing
// picture is null.
ByteDifferenceSums SumRowDifferences(const PixelRows* low, const PixelRows* fast,
                                     const PixelRows* original, size_t size);

// The implementations behind SumByteDifferences, so that each can be checked
// against the others on any machine that has it.
enum class DifferenceKernel { Scalar, Sse2, Avx2 };
bool DifferenceKernelAvailable(DifferenceKernel kernel);
ByteDifferenceSums SumByteDifferencesWith(DifferenceKernel kernel, const uint8_t* low,
                                          const uint8_t* fast, const uint8_t* original,
                                          size_t size);

}  // namespace zembrel
