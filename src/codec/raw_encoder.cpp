/*
 * Delivers each frame as a plain 24-bit bitmap, with no codec behind it. Open fixes the output
 * header and prepares the conversion to BGR24; Convert then fills a picture, and EncodePicture
 * copies its rows into a new sample. Open has to succeed first, because the sample size and the
 * picture format come from it.
 */
#include "codec/raw_encoder.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <cstring>

#include "codec/libav.h"
#include "codec/libav_picture.h"

namespace zembrel {

namespace {

class UncompressedEncoder : public FrameEncoder {
 public:
  Status Open(const BitmapInfoHeader& input) {
    header_.width = input.width;
    // A negative height marks a top-down source. The output is stored bottom-up whatever the
    // source was, so its height is positive.
    header_.height = input.height < 0 ? -input.height : input.height;
    header_.planes = 1;
    header_.bitCount = 24;
    header_.compression = kBiRgb;
    // Bitmap rows are padded to four bytes: width 5 takes 16 bytes, not 15, and 3 such rows make a
    // sizeImage of 48.
    rowBytes_ = DibRowBytes(header_.width, 24);
    header_.sizeImage = rowBytes_ * uint32_t(header_.height);
    Status s = pictures_.Open(input, AV_PIX_FMT_BGR24);
    if (!s) return Status::Error("encoder rawvideo: " + s.message());
    return Status::Ok();
  }

  uint32_t FourCC() const override { return 0; }
  std::vector<uint8_t> OutputFormat() const override {
    std::vector<uint8_t> format;
    AppendBitmapInfoHeader(format, header_);
    return format;
  }

  std::string PictureKind() const override { return pictures_.Kind(); }
  Result<std::unique_ptr<EncoderPicture>> NewPicture() const override { return pictures_.New(); }
  Status Convert(std::span<const uint8_t> pixels, EncoderPicture& picture) override {
    Status s = pictures_.Convert(pixels, picture);
    if (!s) return Status::Error("encoder rawvideo: " + s.message());
    return Status::Ok();
  }
  Status CopyPicture(const EncoderPicture& from, EncoderPicture& to) const override {
    return pictures_.Copy(from, to);
  }

  // Bottom-up rows again, as bitmaps store them.
  Status EncodePicture(const EncoderPicture& picture, bool, EncodedSample& out) override {
    const AVFrame* frame = pictures_.FrameOf(picture);
    if (!frame) {
      return Status::Error("encoder rawvideo, frame " + std::to_string(frames_) +
                           ": the picture is not of the encoder's format");
    }
    // The copy below writes only the pixels, so this fill is what gives the row padding a defined
    // value.
    out.data.assign(header_.sizeImage, 0);
    size_t used = size_t(header_.width) * 3;
    for (int32_t y = 0; y < header_.height; ++y) {
      // With height 3, row 0 goes to row 2 of the sample.
      std::memcpy(out.data.data() + size_t(header_.height - 1 - y) * rowBytes_,
                  frame->data[0] + size_t(y) * size_t(frame->linesize[0]), used);
    }
    // Each sample stands alone, so the caller's key request is not consulted.
    out.key = true;
    ++frames_;
    return Status::Ok();
  }

 private:
  BitmapInfoHeader header_;
  uint32_t rowBytes_ = 0;
  libav::EncoderPictures pictures_;
  int64_t frames_ = 0;
};

}  // namespace

Result<std::unique_ptr<FrameEncoder>> OpenUncompressedEncoder(const BitmapInfoHeader& input) {
  auto encoder = std::make_unique<UncompressedEncoder>();
  Status s = encoder->Open(input);
  if (!s) return s;
  std::unique_ptr<FrameEncoder> result = std::move(encoder);
  return result;
}

}  // namespace zembrel
