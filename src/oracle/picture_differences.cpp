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

}  // namespace

const PixelRows* PictureDifferences::Materialise(const ComparedPicture& picture, Converted& into,
                                                 std::string* failure) {
  if (!picture.lent) return picture.rows;
  Status s = into.converter.Convert(*picture.lent, into.buffer, into.rows, [](int, int) {});
  if (s) return &into.rows;
  if (failure) *failure = s.message();
  return nullptr;
}

// Each picture as rows that become available from the top down: all at once
// for rows at hand, band by band for a lent picture.
struct PictureDifferences::Feed {
  const PixelRows* rows = nullptr;
  Converted* converted = nullptr;
  int height = 0;
  int available = 0;  // rows from the top that can be read
  bool failed = false;

  Status Start(const ComparedPicture& picture, Converted& into) {
    height = Height(picture);
    if (picture.rows) {
      rows = picture.rows;
      available = height;
      return Status::Ok();
    }
    converted = &into;
    rows = &into.rows;
    return into.converter.Begin(*picture.lent, into.buffer, into.rows);
  }
  // Converts until rows beyond `needed` from the top are readable.
  Status Reach(int needed) {
    while (available <= needed && available < height) {
      int top = 0, count = 0;
      if (Status s = converted->converter.Next(top, count); !s) return s;
      if (count == 0) return Status::Error("the conversion ended early");
      available = top + count;
    }
    return Status::Ok();
  }
};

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
  // Rows pair counted from the bottom: both pictures have to be as high for
  // their bands to pair up; otherwise one after the other.
  if (low.present() && fast.present() && Height(low) != Height(fast)) {
    ByteDifferenceSums sums = SumTogether(&low, nullptr, *original, size, rows, failure);
    sums.fast = SumTogether(nullptr, &fast, *original, size, rows, failure).fast;
    return sums;
  }
  return SumTogether(low.present() ? &low : nullptr, fast.present() ? &fast : nullptr, *original,
                     size, rows, failure);
}

// Bitmap rows 0 .. rows - 1 of the pictures given, which are as high as each
// other, walked from the top a band at a time: each band of the original is
// read once for both. A picture that fails to convert adds nothing.
ByteDifferenceSums PictureDifferences::SumTogether(const ComparedPicture* low,
                                                   const ComparedPicture* fast,
                                                   const PixelRows& original, size_t size, int rows,
                                                   std::string* failure) {
  std::array<Feed, 2> feeds;
  std::array<const ComparedPicture*, 2> pictures{low, fast};
  std::array<int64_t, 2> sums{0, 0};
  int height = 0;
  auto fail = [&](int k, const Status& s) {
    feeds[k].failed = true;
    sums[k] = 0;
    if (failure) *failure = s.message();
  };
  for (int k = 0; k < 2; ++k) {
    if (!pictures[k]) continue;
    height = Height(*pictures[k]);
    if (Status s = feeds[k].Start(*pictures[k], converted_[k]); !s) fail(k, s);
  }
  for (int top = 0; top < height;) {
    int upto = height;
    for (int k = 0; k < 2; ++k) {
      if (!pictures[k] || feeds[k].failed) continue;
      if (Status s = feeds[k].Reach(top); !s) {
        fail(k, s);
        continue;
      }
      upto = std::min(upto, feeds[k].available);
    }
    // Rows top .. upto - 1 from the top are bitmap rows height - upto .. height - top - 1.
    int first = std::max(0, height - upto);
    int end = std::min(rows, height - top);
    bool withLow = low && !feeds[0].failed, withFast = fast && !feeds[1].failed;
    for (int y = first; y < end; ++y) {
      size_t n = BytesOfRow(size, original.rowBytes, y);
      if (n == 0) continue;
      ByteDifferenceSums row =
          SumByteDifferences(withLow ? feeds[0].rows->Row(y) : nullptr,
                             withFast ? feeds[1].rows->Row(y) : nullptr, original.Row(y), n);
      sums[0] += row.low;
      sums[1] += row.fast;
    }
    if (!withLow && !withFast) break;
    top = upto;
  }
  ByteDifferenceSums result;
  if (low && !feeds[0].failed) result.low = sums[0];
  if (fast && !feeds[1].failed) result.fast = sums[1];
  return result;
}

}  // namespace zembrel
