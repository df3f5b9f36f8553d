#include "codec/lent_picture.h"

extern "C" {
#include <libavutil/frame.h>
}

#include "codec/picture_to_dib.h"

namespace zembrel {

bool LentPicture::Hold(const AVFrame& frame, int width, int height, uint32_t rowBytes) {
  AVFrame* held = av_frame_clone(&frame);
  if (!held) {
    Clear();
    return false;
  }
  frame_.reset(held, [](const AVFrame* f) {
    AVFrame* owned = const_cast<AVFrame*>(f);
    av_frame_free(&owned);
  });
  width_ = width;
  height_ = height;
  rowBytes_ = rowBytes;
  return true;
}

RowBandConverter::RowBandConverter() : converter_(std::make_unique<libav::PictureToDib>()) {}
RowBandConverter::~RowBandConverter() = default;

Status RowBandConverter::Convert(const LentPicture& picture, std::vector<uint8_t>& buffer,
                                 PixelRows& rows, const BandDone& done) {
  if (picture.empty()) return Status::Error("no picture to convert");
  uint8_t* top = libav::PictureToDib::TopDownBlock(picture.width(), picture.height(), buffer);
  libav::PictureToDib::DescribeTopDown(top, picture.width(), picture.height(), picture.rowBytes(),
                                       rows);
  return converter_->ConvertTopDownInBands(*picture.frame_, picture.width(), picture.height(), top,
                                           picture.rowBytes(), done);
}

}  // namespace zembrel
