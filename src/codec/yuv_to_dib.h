#pragma once

// Y'CbCr 4:2:0 planes back into the 24-bit BGR bitmap a decoder delivers for
// such a picture, through the same conversion (PictureToDib): a picture kept
// as its planes, at less than half the bytes of its bitmap, shows as it was
// decoded. The planes carry no matrix or range, so they are taken as BT.601
// at limited range, as a decoder takes a picture that names neither.

#include <memory>

#include "avi/status.h"
#include "codec/dib.h"
#include "codec/yuv_picture.h"

namespace zembrel {

namespace libav {
class PictureToDib;
}

class YuvToDib {
 public:
  YuvToDib();
  ~YuvToDib();
  YuvToDib(const YuvToDib&) = delete;
  YuvToDib& operator=(const YuvToDib&) = delete;

  // The whole bitmap (header and rows, bottom-up) into `dib`.
  Status Convert(const YuvPicture& picture, DibBuffer& dib);

 private:
  std::unique_ptr<libav::PictureToDib> converter_;
};

}  // namespace zembrel
