#include "oracle/picture_differences.h"

#include <algorithm>

namespace zembrel {
namespace {

size_t RowLength(const ComparedPicture& picture) {
  return picture.rows ? picture.rows->rowBytes : picture.lent->rowBytes();
}

int Height(const ComparedPicture& picture) {
  return picture.rows ? picture.rows->height : picture.lent->height();
}

// The bytes of bitmap row y (0 the bottom one) that the first `size` bytes of
// the bitmap hold.
size_t BytesOfRow(size_t size, size_t rowBytes, int y) {
  size_t before = size_t(y) * rowBytes;
  return before >= size ? 0 : std::min(rowBytes, size - before);
}

int64_t SumRows(const PixelRows& picture, const PixelRows& original, size_t size, int first,
                int end) {
  int64_t sum = 0;
  for (int y = first; y < end; ++y) {
    size_t n = BytesOfRow(size, original.rowBytes, y);
    if (n) sum += SumByteDifferences(picture.Row(y), nullptr, original.Row(y), n).low;
  }
  return sum;
}

}  // namespace

const PixelRows* PictureDifferences::Materialise(const ComparedPicture& picture, Converted& into,
                                                 std::string* failure) {
  if (!picture.lent) return picture.rows;
  Status s = into.converter.Convert(*picture.lent, into.buffer, into.rows, [](int, int) {});
  if (s) return &into.rows;
  if (failure) *failure = s.message();
  return nullptr;
}

// One picture's sum over bitmap rows 0 .. rows - 1, rows whose length is the
// original's; a lent picture is compared band by band as it is converted.
int64_t PictureDifferences::SumAgainst(const ComparedPicture& picture, Converted& into,
                                       const PixelRows& original, size_t size, int rows,
                                       std::string* failure) {
  if (picture.rows) return SumRows(*picture.rows, original, size, 0, rows);
  int height = picture.lent->height();
  int64_t sum = 0;
  Status s = into.converter.Convert(*picture.lent, into.buffer, into.rows, [&](int top, int count) {
    // Rows top .. top + count - 1 from the top are bitmap rows counted from the bottom.
    int first = std::max(0, height - top - count);
    int end = std::min(rows, height - top);
    if (first < end) sum += SumRows(into.rows, original, size, first, end);
  });
  if (s) return sum;
  if (failure) *failure = s.message();
  return 0;
}

ByteDifferenceSums PictureDifferences::Sum(const ComparedPicture& low, const ComparedPicture& fast,
                                           const PixelRows* original, size_t size,
                                           std::string* failure) {
  if (!original || size == 0) return {};
  size_t rowBytes = original->rowBytes;
  bool sameRows = rowBytes != 0 && (!low.present() || RowLength(low) == rowBytes) &&
                  (!fast.present() || RowLength(fast) == rowBytes);
  if (!sameRows) {
    // Rows of different lengths pair bytes across rows: the whole pictures.
    const PixelRows* l = Materialise(low, converted_[0], failure);
    const PixelRows* f = Materialise(fast, converted_[1], failure);
    return SumRowDifferences(l, f, original, size);
  }
  int rows = int(std::min<size_t>((size + rowBytes - 1) / rowBytes, size_t(original->height)));
  if (low.present()) rows = std::min(rows, Height(low));
  if (fast.present()) rows = std::min(rows, Height(fast));
  ByteDifferenceSums sums;
  if (low.present()) sums.low = SumAgainst(low, converted_[0], *original, size, rows, failure);
  if (fast.present()) sums.fast = SumAgainst(fast, converted_[1], *original, size, rows, failure);
  return sums;
}

}  // namespace zembrel
