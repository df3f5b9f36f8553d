/*
 * Holds a decoder's picture by shared reference and converts it to bitmap rows later, band by
 * band. Begin lays out the buffer and starts the conversion, then Next is called until it reports
 * a count of 0; Convert runs that whole loop. The bands keep their own reference to the frame, and
 * each Begin drops the state of the one before.
 */
#include "codec/lent_picture.h"

#include "codec/picture_to_dib.h"

namespace zembrel {

void LentPicture::Hold(std::shared_ptr<const AVFrame> frame, int width, int height,
                       uint32_t rowBytes) {
  frame_ = std::move(frame);
  width_ = width;
  height_ = height;
  rowBytes_ = rowBytes;
}

struct RowBandConverter::Bands : libav::PictureToDib::Bands {
  std::shared_ptr<const AVFrame> frame;  // kept while the bands are written
};

RowBandConverter::RowBandConverter()
    : converter_(std::make_unique<libav::PictureToDib>()), bands_(std::make_unique<Bands>()) {}
RowBandConverter::~RowBandConverter() = default;

Status RowBandConverter::Begin(const LentPicture& picture, std::vector<uint8_t>& buffer,
                               PixelRows& rows) {
  *bands_ = Bands{};
  if (picture.empty()) return Status::Error("no picture to convert");
  uint8_t* top = libav::PictureToDib::TopDownBlock(picture.width(), picture.height(), buffer);
  libav::PictureToDib::DescribeTopDown(top, picture.width(), picture.height(), picture.rowBytes(),
                                       rows);
  Status s = converter_->BeginBands(*picture.frame_, picture.width(), picture.height(), top,
                                    picture.rowBytes(), *bands_);
  // Set only on success, so after a failed Begin the frame stays null and Next returns an error
  // instead of working on half-prepared bands.
  if (s) bands_->frame = picture.frame_;
  return s;
}

Status RowBandConverter::Next(int& top, int& count) {
  top = count = 0;
  if (!bands_->frame) return Status::Error("no picture to convert");
  return converter_->NextBand(*bands_, top, count);
}

Status RowBandConverter::Convert(const LentPicture& picture, std::vector<uint8_t>& buffer,
                                 PixelRows& rows, const BandDone& done) {
  if (Status s = Begin(picture, buffer, rows); !s) return s;
  for (;;) {
    int top = 0, count = 0;
    if (Status s = Next(top, count); !s) return s;
    // A count of 0 marks the end and is not passed to done.
    if (count == 0) return Status::Ok();
    done(top, count);
  }
}

}  // namespace zembrel
