#pragma once

// The sums of absolute byte differences of one frame's LOW and FAST pictures
// against the original's, as SumRowDifferences gives them. A picture its
// decoder lent is converted to rows here, a band at a time, and each band is
// compared while it is still in the cache: the pictures are never written out
// whole and read back, which is most of what comparing them costs when every
// core measures at once.

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "avi/status.h"
#include "codec/lent_picture.h"
#include "oracle/byte_differences.h"

namespace zembrel {

// A picture compared: its rows, or the picture its decoder lent; neither when
// it could not be decoded.
struct ComparedPicture {
  const PixelRows* rows = nullptr;
  const LentPicture* lent = nullptr;
  bool present() const { return rows || lent; }
};

// One for each measuring thread: it keeps a converter and rows for each movie.
// The original's picture may be lent too (an original that is not
// uncompressed); a failure to convert it leaves both sums zero.
class PictureDifferences {
 public:
  // The sums over the first `size` bytes of the bitmaps; a lent picture that
  // cannot be converted adds nothing, `failure` saying why.
  ByteDifferenceSums Sum(const ComparedPicture& low, const ComparedPicture& fast,
                         const ComparedPicture& original, size_t size, std::string* failure);

 private:
  enum { kLowPicture, kFastPicture, kOriginalPicture, kPictures };
  struct Converted {
    RowBandConverter converter;
    std::vector<uint8_t> buffer;
    PixelRows rows;
  };
  struct Feed;
  const PixelRows* Materialise(const ComparedPicture& picture, Converted& into,
                               std::string* failure);
  ByteDifferenceSums SumInStep(const std::array<const ComparedPicture*, kPictures>& pictures,
                               size_t size, int rows, std::string* failure);

  std::array<Converted, kPictures> converted_;
};

}  // namespace zembrel
