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

// A picture as rows that become readable from the top down: all at once for
// rows at hand, a band at a time for a lent picture.
struct PictureDifferences::Feed {
  const PixelRows* rows = nullptr;
  RowBandConverter* converter = nullptr;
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
    converter = &into.converter;
    rows = &into.rows;
    return into.converter.Begin(*picture.lent, into.buffer, into.rows);
  }
  // Converts until bitmap row y (counted from the bottom) can be read.
  Status Reach(int y) {
    while (available < height - y) {
      int top = 0, count = 0;
      if (Status s = converter->Next(top, count); !s) return s;
      if (count == 0) return Status::Error("the conversion ended early");
      available = top + count;
    }
    return Status::Ok();
  }
  // The lowest bitmap row from which on every row can be read.
  int FirstReadable() const { return height - available; }
};

const PixelRows* PictureDifferences::Materialise(const ComparedPicture& picture, Converted& into,
                                                 std::string* failure) {
  if (!picture.present()) return nullptr;
  if (!picture.lent) return picture.rows;
  Status s = into.converter.Convert(*picture.lent, into.buffer, into.rows, [](int, int) {});
  if (s) return &into.rows;
  if (failure) *failure = s.message();
  return nullptr;
}

ByteDifferenceSums PictureDifferences::Sum(const ComparedPicture& low, const ComparedPicture& fast,
                                           const ComparedPicture& original, size_t size,
                                           std::string* failure) {
  if (!original.present() || size == 0) return {};
  size_t rowBytes = RowLength(original);
  bool sameRows = rowBytes != 0 && (!low.present() || RowLength(low) == rowBytes) &&
                  (!fast.present() || RowLength(fast) == rowBytes);
  if (!sameRows) {
    // Rows of different lengths pair bytes across rows: the whole pictures.
    const PixelRows* o = Materialise(original, converted_[kOriginalPicture], failure);
    if (!o) return {};
    const PixelRows* l = Materialise(low, converted_[kLowPicture], failure);
    const PixelRows* f = Materialise(fast, converted_[kFastPicture], failure);
    return SumRowDifferences(l, f, o, size);
  }
  int rows = int(std::min<size_t>((size + rowBytes - 1) / rowBytes, size_t(Height(original))));
  if (low.present()) rows = std::min(rows, Height(low));
  if (fast.present()) rows = std::min(rows, Height(fast));
  return SumInStep({&low, &fast, &original}, size, rows, failure);
}

// Bitmap rows 0 .. rows - 1 of the pictures, which pair counted from the
// bottom, walked from the top a band at a time, so that each band of every
// picture is read once, while it is in the cache. A LOW or FAST picture that
// fails to convert adds nothing; an original that fails, nothing at all.
ByteDifferenceSums PictureDifferences::SumInStep(
    const std::array<const ComparedPicture*, kPictures>& pictures, size_t size, int rows,
    std::string* failure) {
  std::array<Feed, kPictures> feeds;
  std::array<bool, kPictures> present{};
  std::array<int64_t, 2> sums{0, 0};
  auto fail = [&](int k, const Status& s) {
    feeds[k].failed = true;
    if (k < 2) sums[k] = 0;
    if (failure) *failure = s.message();
  };
  for (int k = 0; k < kPictures; ++k) {
    present[k] = pictures[k]->present();
    if (present[k])
      if (Status s = feeds[k].Start(*pictures[k], converted_[k]); !s) fail(k, s);
  }
  auto usable = [&](int k) { return present[k] && !feeds[k].failed; };
  const PixelRows* originalRows = feeds[kOriginalPicture].rows;
  for (int end = rows; end > 0 && usable(kOriginalPicture);) {
    int first = 0;
    for (int k = 0; k < kPictures; ++k) {
      if (!usable(k)) continue;
      if (Status s = feeds[k].Reach(end - 1); !s) {
        fail(k, s);
        continue;
      }
      first = std::max(first, feeds[k].FirstReadable());
    }
    if (!usable(kOriginalPicture) || (!usable(kLowPicture) && !usable(kFastPicture))) break;
    first = std::min(first, end - 1);
    bool withLow = usable(kLowPicture), withFast = usable(kFastPicture);
    for (int y = first; y < end; ++y) {
      size_t n = BytesOfRow(size, originalRows->rowBytes, y);
      if (n == 0) continue;
      ByteDifferenceSums row = SumByteDifferences(
          withLow ? feeds[kLowPicture].rows->Row(y) : nullptr,
          withFast ? feeds[kFastPicture].rows->Row(y) : nullptr, originalRows->Row(y), n);
      sums[0] += row.low;
      sums[1] += row.fast;
    }
    end = first;
  }
  ByteDifferenceSums result;
  if (!usable(kOriginalPicture)) return result;
  if (usable(kLowPicture)) result.low = sums[0];
  if (usable(kFastPicture)) result.fast = sums[1];
  return result;
}

}  // namespace zembrel
