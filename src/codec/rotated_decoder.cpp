/*
 * Turns another decoder's pictures by building each output pixel from the source position it comes
 * from, so that every pixel of the result is written exactly once. Bitmap requests go through
 * Turned, which keeps the last turned frame in dib_ and works again only when another number is
 * asked for. Planes take a separate path through planes_ and neither use nor change that kept
 * bitmap. Output width, height and image size are settled once, in the constructor.
 */
#include "codec/rotated_decoder.h"

#include <cstring>

#include "codec/dib.h"
#include "codec/lent_picture.h"

namespace zembrel {
namespace {

// Where pixel (x, y) of the turned picture (x right, y down from its top)
// comes from in the picture of `width` x `height`.
struct Turn {
  int degrees;
  int width;
  int height;
  // Maps backwards, from turned to source. For a 4 x 3 picture at 90 degrees the result is 3 x 4,
  // and its top left (0, 0) comes from (3, 0), the source's top right corner. At 270 degrees it
  // comes from (0, 2), the bottom left.
  void From(int x, int y, int& fromX, int& fromY) const {
    switch (degrees) {
      case 90:
        fromX = width - 1 - y;
        fromY = x;
        return;
      case 180:
        fromX = width - 1 - x;
        fromY = height - 1 - y;
        return;
      default:  // 270
        fromX = y;
        fromY = height - 1 - x;
        return;
    }
  }
  int TurnedWidth() const { return degrees == 180 ? width : height; }
  int TurnedHeight() const { return degrees == 180 ? height : width; }
};

class RotatedDecoder : public FrameDecoder {
 public:
  RotatedDecoder(std::unique_ptr<FrameDecoder> pictures, int degrees)
      : pictures_(std::move(pictures)), degrees_(degrees) {
    const BitmapInfoHeader& in = pictures_->OutputHeader();
    header_ = in;
    // A negative height marks a top-down bitmap, so its sign is dropped; the turned header has a
    // positive height, matching the bottom-up rows that Turned writes.
    Turn turn{degrees_, in.width, in.height < 0 ? -in.height : in.height};
    header_.width = turn.TurnedWidth();
    header_.height = turn.TurnedHeight();
    // Worked out anew because row padding depends on the width: at 24 bits, 4 x 3 takes 3 rows of
    // 12 bytes, while 3 x 4 takes 4 rows of 9 bytes padded to 12.
    header_.sizeImage = DibRowBytes(header_.width, header_.bitCount) * uint32_t(header_.height);
  }

  const BitmapInfoHeader& OutputHeader() const override { return header_; }

  Result<std::span<const uint8_t>> GetFrame(int64_t n) override {
    if (Status s = Turned(n); !s) return s;
    // The span points into dib_, so it holds only until a call turns a different frame.
    return std::span<const uint8_t>(dib_);
  }
  Status CopyFrameRows(int64_t n, uint8_t* rows, size_t size) override {
    if (Status s = Turned(n); !s) return s;
    size_t offset = size_t(DibPixelOffset(header_));
    // Rows only, without the header. A smaller buffer gets as much as fits, starting from the
    // bottom row.
    std::memcpy(rows, dib_.data() + offset, std::min(size, dib_.size() - offset));
    return Status::Ok();
  }
  Status CopyPlanes(int64_t n, YuvPicture& picture) override {
    if (Status s = pictures_->CopyPlanes(n, planes_); !s) return s;
    Turn turn{degrees_, planes_.width(), planes_.height()};
    picture.Resize(turn.TurnedWidth(), turn.TurnedHeight());
    for (int plane = 0; plane < 3; ++plane) {
      // Each plane turns within its own size, since chroma sides are halves rounded up: a 5 x 3
      // picture has 3 x 2 chroma, which becomes the 2 x 3 chroma of the turned 3 x 5 picture.
      Turn part{degrees_, planes_.PlaneWidth(plane), planes_.PlaneHeight(plane)};
      for (int y = 0; y < picture.PlaneHeight(plane); ++y) {
        uint8_t* out = picture.Data(plane) + ptrdiff_t(y) * picture.Stride(plane);
        for (int x = 0; x < picture.PlaneWidth(plane); ++x) {
          int fx = 0;
          int fy = 0;
          part.From(x, y, fx, fy);
          out[x] = planes_.Data(plane)[ptrdiff_t(fy) * planes_.Stride(plane) + fx];
        }
      }
    }
    return Status::Ok();
  }
  Status DecodeLent(int64_t n, LentPicture& lent, std::vector<uint8_t>& buffer, PixelRows& rows,
                    YuvPicture* planes, Status* planesStatus) override {
    lent.Clear();  // a lent picture is the decoder's own, unturned
    return DecodeRows(n, buffer, rows, planes, planesStatus);
  }

 private:
  // dib_ becomes the turned bitmap of frame n: rows bottom-up, as every
  // bitmap here.
  Status Turned(int64_t n) {
    if (n == turnedFrame_) return Status::Ok();
    Result<std::span<const uint8_t>> in = pictures_->GetFrame(n);
    if (!in) return in.status();
    const BitmapInfoHeader& from = pictures_->OutputHeader();
    int bytes = from.bitCount / 8;
    int fromHeight = from.height < 0 ? -from.height : from.height;
    uint32_t fromRow = DibRowBytes(from.width, from.bitCount);
    size_t fromOffset = size_t(DibPixelOffset(from));
    // Pixels move as whole bytes, so depths below 8 bits, where bytes is 0, are refused here. The
    // size check keeps the copy loop within the source rows.
    if (bytes < 1 || in->size() < fromOffset + size_t(fromRow) * size_t(fromHeight))
      return Status::Error("frame " + std::to_string(n) + ": the picture to turn is short");
    std::vector<uint8_t> out;
    AppendBitmapInfoHeader(out, header_);
    out.resize(size_t(DibPixelOffset(header_)), 0);
    size_t offset = out.size();
    uint32_t row = DibRowBytes(header_.width, header_.bitCount);
    out.resize(offset + size_t(row) * size_t(header_.height), 0);
    Turn turn{degrees_, from.width, fromHeight};
    const uint8_t* pixels = in->data() + fromOffset;
    for (int y = 0; y < header_.height; ++y) {
      // y counts from the top but rows are stored from the bottom: with 4 rows, y = 0 is written
      // to stored row 3. The source row is flipped the same way below.
      uint8_t* line = out.data() + offset + size_t(header_.height - 1 - y) * row;
      for (int x = 0; x < header_.width; ++x) {
        int fx = 0;
        int fy = 0;
        turn.From(x, y, fx, fy);
        const uint8_t* source = pixels + size_t(fromHeight - 1 - fy) * fromRow + size_t(fx) * bytes;
        std::memcpy(line + size_t(x) * bytes, source, size_t(bytes));
      }
    }
    // Bitmap and frame number change together, after the last possible failure, so an error leaves
    // the earlier frame kept under its right number.
    dib_ = std::move(out);
    turnedFrame_ = n;
    return Status::Ok();
  }

  std::unique_ptr<FrameDecoder> pictures_;
  int degrees_;
  BitmapInfoHeader header_;
  std::vector<uint8_t> dib_;
  // -1 while nothing has been turned yet.
  int64_t turnedFrame_ = -1;
  YuvPicture planes_;
};

}  // namespace

std::unique_ptr<FrameDecoder> RotateDecoder(std::unique_ptr<FrameDecoder> pictures, int degrees) {
  // Turn treats every value other than 90 and 180 as 270, so other angles must be turned away
  // before a RotatedDecoder is made.
  if (degrees != 90 && degrees != 180 && degrees != 270) return pictures;
  return std::make_unique<RotatedDecoder>(std::move(pictures), degrees);
}

}  // namespace zembrel
