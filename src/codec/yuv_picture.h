#pragma once

// An 8-bit Y'CbCr 4:2:0 picture as the encoders take it and most decoders give
// it: a luma plane of width x height and two chroma planes of half the size,
// rounded up; top row first. Rows start 64 bytes apart or a multiple of it, and
// the storage has slack after every plane, so vector code may read and write a
// little past a row's end. The storage is kept and reused.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace zembrel {

class YuvPicture {
 public:
  enum Plane { kY = 0, kCb = 1, kCr = 2 };

  // Sized for width x height (already checked against the frame size limits),
  // in storage of its own; whatever writes a picture resizes it first.
  void Resize(int width, int height);
  // The picture becomes planes held elsewhere, which `keep` keeps alive, until
  // the next Resize: to be read only, within each row's pixels, as their rows
  // need not have the alignment and slack of the picture's own.
  void Borrow(int width, int height, const uint8_t* const planes[3], const int strides[3],
              std::shared_ptr<const void> keep);
  int width() const { return width_; }
  int height() const { return height_; }
  bool empty() const { return width_ == 0 || height_ == 0; }

  int PlaneWidth(int plane) const { return plane == kY ? width_ : (width_ + 1) / 2; }
  int PlaneHeight(int plane) const { return plane == kY ? height_ : (height_ + 1) / 2; }
  int Stride(int plane) const { return stride_[plane]; }
  uint8_t* Data(int plane) {
    return borrowed_[plane] ? const_cast<uint8_t*>(borrowed_[plane])
                            : bytes_.data() + offset_[plane];
  }
  const uint8_t* Data(int plane) const {
    return borrowed_[plane] ? borrowed_[plane] : bytes_.data() + offset_[plane];
  }

 private:
  int width_ = 0;
  int height_ = 0;
  int stride_[3] = {};
  size_t offset_[3] = {};
  std::vector<uint8_t> bytes_;
  const uint8_t* borrowed_[3] = {};
  std::shared_ptr<const void> keep_;
};

}  // namespace zembrel
