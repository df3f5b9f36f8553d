/*
 * Forwards each decoding request to an inner decoder, with the frame number replaced by an entry
 * of a lookup table. The number is first checked against the table's length, so one outside it
 * fails before the inner decoder is asked. With a table of 0, 0, 2, requests 0 and 1 both fetch
 * picture 0, and request 3 is an error.
 */
#include "codec/retimed_decoder.h"

namespace zembrel {
namespace {

class RetimedDecoder : public FrameDecoder {
 public:
  RetimedDecoder(std::unique_ptr<FrameDecoder> pictures, const std::vector<int64_t>& shown)
      : pictures_(std::move(pictures)), shown_(shown) {}

  Result<std::span<const uint8_t>> GetFrame(int64_t n) override {
    if (!Valid(n)) return Outside(n);
    return pictures_->GetFrame(shown_[size_t(n)]);
  }
  Status CopyFrameRows(int64_t n, uint8_t* rows, size_t size) override {
    if (!Valid(n)) return Outside(n);
    return pictures_->CopyFrameRows(shown_[size_t(n)], rows, size);
  }
  Status CopyPlanes(int64_t n, YuvPicture& picture) override {
    if (!Valid(n)) return Outside(n);
    return pictures_->CopyPlanes(shown_[size_t(n)], picture);
  }
  Status DecodeRows(int64_t n, std::vector<uint8_t>& buffer, PixelRows& rows, YuvPicture* planes,
                    Status* planesStatus) override {
    if (!Valid(n)) return Outside(n);
    return pictures_->DecodeRows(shown_[size_t(n)], buffer, rows, planes, planesStatus);
  }
  Status DecodeLent(int64_t n, LentPicture& lent, std::vector<uint8_t>& buffer, PixelRows& rows,
                    YuvPicture* planes, Status* planesStatus) override {
    if (!Valid(n)) return Outside(n);
    return pictures_->DecodeLent(shown_[size_t(n)], lent, buffer, rows, planes, planesStatus);
  }
  const BitmapInfoHeader& OutputHeader() const override { return pictures_->OutputHeader(); }

 private:
  // Rules out negative numbers as well, since the callers cast n to size_t for the index right
  // after this check.
  bool Valid(int64_t n) const { return n >= 0 && n < int64_t(shown_.size()); }
  Status Outside(int64_t n) const {
    // The size is made signed before 1 is taken off, so that an empty table reads 0..-1 and not a
    // huge number.
    return Status::Error("frame " + std::to_string(n) + " is outside 0.." +
                         std::to_string(int64_t(shown_.size()) - 1));
  }

  std::unique_ptr<FrameDecoder> pictures_;
  // A reference, not a copy: the caller's vector has to outlive this decoder.
  const std::vector<int64_t>& shown_;
};

}  // namespace

std::unique_ptr<FrameDecoder> RetimeDecoder(std::unique_ptr<FrameDecoder> pictures,
                                            const std::vector<int64_t>& shown) {
  return std::make_unique<RetimedDecoder>(std::move(pictures), shown);
}

}  // namespace zembrel
