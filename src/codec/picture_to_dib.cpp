/*
 * Converts decoded frames to 24-bit BGR through one cached scaler, whose colour setup is renewed
 * when the picture's matrix or range changes. Convert goes through a staging block and flips the
 * rows bottom-up; ConvertTopDown writes straight into the caller's block; BeginBands and NextBand
 * do the same in slices, so the rows can be used as they appear. NextBand goes on with the scaler
 * BeginBands prepared, so no other conversion may run on the same object until the bands are
 * finished.
 */
#include "codec/picture_to_dib.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/mem.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>

namespace zembrel::libav {

// The scaler writes top-down into this block, whose rows have the slack its
// vector code writes past the last pixel; the rows are then copied bottom-up.
struct PictureToDib::Staging {
  ~Staging() { av_free(data); }
  uint8_t* data = nullptr;
  int stride = 0;
  int height = 0;
};

PictureToDib::PictureToDib() : staging_(std::make_unique<Staging>()) {}
// Defined here because unique_ptr needs the complete Staging type to delete it.
PictureToDib::~PictureToDib() = default;

// Our own cache: sws_getCachedContext compares against formats the scaler may
// have rewritten internally, and would rebuild it (losing the colour details).
SwsContext* PictureToDib::Scaler(const AVFrame& picture, int width, int height) {
  ScalerKey key{picture.width, picture.height, picture.format, width, height};
  if (sws_ && key == key_) return sws_.get();
  sws_.reset(sws_getContext(picture.width, picture.height, AVPixelFormat(picture.format), width,
                            height, AV_PIX_FMT_BGR24, SWS_BICUBIC, nullptr, nullptr, nullptr));
  key_ = key;
  // A new context has default colour details; -1 matches no picture's values, so the next
  // MatchColourDetails sets them again.
  colourSpace_ = colourRange_ = -1;
  return sws_.get();
}

// As the command line's scale filter does: the matrix the picture names (BT.601
// when it names none or an unusable one) and its range when it states one.
void PictureToDib::MatchColourDetails(const AVFrame& picture) {
  if (picture.colorspace == colourSpace_ && picture.color_range == colourRange_) return;
  colourSpace_ = picture.colorspace;
  colourRange_ = picture.color_range;
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(AVPixelFormat(picture.format));
  // RGB pictures have no YCbCr matrix to choose.
  if (!desc || (desc->flags & AV_PIX_FMT_FLAG_RGB)) return;
  int* inverse = nullptr;
  int* table = nullptr;
  int sourceFull = 0, destinationFull = 0, brightness = 0, contrast = 0, saturation = 0;
  // Read first so that brightness, contrast, saturation and the output range can be handed back
  // unchanged; only the matrix and perhaps the source range are replaced.
  if (sws_getColorspaceDetails(sws_.get(), &inverse, &sourceFull, &table, &destinationFull,
                               &brightness, &contrast, &saturation) < 0) {
    return;
  }
  int space = picture.colorspace;
  // 0, 8 and anything above 10 end up as the default matrix; 1 to 7, 9 and 10 are passed on.
  if (space < 1 || space > 10 || space == 8) space = SWS_CS_DEFAULT;
  const int* coefficients = sws_getCoefficients(space);
  if (picture.color_range != AVCOL_RANGE_UNSPECIFIED) {
    sourceFull = picture.color_range == AVCOL_RANGE_JPEG;
  }
  sws_setColorspaceDetails(sws_.get(), coefficients, sourceFull, coefficients, destinationFull,
                           brightness, contrast, saturation);
}

Status PictureToDib::NoConversion(const AVFrame& picture, int width, int height) const {
  const char* name = av_get_pix_fmt_name(AVPixelFormat(picture.format));
  return Status::Error(std::string("no conversion from ") + (name ? name : "unknown") + " " +
                       std::to_string(picture.width) + "x" + std::to_string(picture.height) +
                       " to bgr24 " + std::to_string(width) + "x" + std::to_string(height));
}

Status PictureToDib::CanConvert(const AVFrame& picture, int width, int height) {
  return Scaler(picture, width, height) ? Status::Ok() : NoConversion(picture, width, height);
}

Status PictureToDib::Scale(const AVFrame& picture, int width, int height, uint8_t* top,
                           int stride) {
  SwsContext* sws = Scaler(picture, width, height);
  if (!sws) return NoConversion(picture, width, height);
  MatchColourDetails(picture);
  uint8_t* planes[4] = {top, nullptr, nullptr, nullptr};
  int strides[4] = {stride, 0, 0, 0};
  int done = sws_scale(sws, picture.data, picture.linesize, 0, picture.height, planes, strides);
  // A negative error code from the scaler also differs from `height`, so this one test covers
  // failure and missing rows.
  if (done != height) {
    return Status::Error("conversion to bgr24 gave " + std::to_string(done) + " of " +
                         std::to_string(height) + " rows");
  }
  return Status::Ok();
}

Status PictureToDib::Convert(const AVFrame& picture, int width, int height, uint8_t* rows,
                             uint32_t rowBytes) {
  int stride = TopDownStride(width);
  // The block is kept while stride and height stay the same. Widths 720 and 721 both give a stride
  // of 2240, so they share one. After a failed allocation both fields are 0, so the next call
  // tries again instead of using a null block.
  if (staging_->stride != stride || staging_->height != height) {
    av_free(staging_->data);
    staging_->data = static_cast<uint8_t*>(av_malloc(size_t(stride) * size_t(height)));
    staging_->stride = staging_->data ? stride : 0;
    staging_->height = staging_->data ? height : 0;
    if (!staging_->data)
      return Status::Error("out of memory for a " + std::to_string(width) + "x" +
                           std::to_string(height) + " picture");
  }
  if (Status s = Scale(picture, width, height, staging_->data, stride); !s) return s;
  // Padding bytes are zero, whatever the rows' buffer held before.
  size_t used = size_t(width) * 3;
  for (int y = 0; y < height; ++y) {
    // Staging row 0 goes to the last output row. `rowBytes` must be at least width * 3, or each
    // copy would run into the neighbouring row.
    uint8_t* row = rows + size_t(height - 1 - y) * rowBytes;
    std::memcpy(row, staging_->data + size_t(y) * stride, used);
    if (rowBytes > used) std::memset(row + used, 0, rowBytes - used);
  }
  return Status::Ok();
}

namespace {

// Pictures whose planes can be handed to the scaler a band of rows at a time:
// 8-bit planar or packed pixels whose rows follow one another, no palette.
// Each band is a multiple of the chroma rows' subsampling.
constexpr int kBandRows = 16;

// A size change rules out bands, as do palette, hardware, bitstream and Bayer formats and
// components that are not 8 bits deep.
bool CanBand(const AVFrame& picture, int width, int height) {
  if (picture.width != width || picture.height != height) return false;
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(AVPixelFormat(picture.format));
  if (!desc) return false;
  constexpr uint64_t kNotRows = AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_HWACCEL |
                                AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_BAYER;
  if (desc->flags & kNotRows) return false;
  for (int c = 0; c < desc->nb_components; ++c)
    if (desc->comp[c].depth != 8) return false;
  // Holds while 16 divides evenly into chroma rows: a shift of 1 gives 8 and back to 16, a shift
  // of 5 gives 0 and fails.
  return (kBandRows >> desc->log2_chroma_h) << desc->log2_chroma_h == kBandRows;
}

// Plane p of the picture from row `y` of the picture on.
const uint8_t* PlaneFromRow(const AVFrame& picture, int p, int y, int chromaShift) {
  // Planes 1 and 2 carry the subsampled chroma: with a shift of 1, picture row 32 is their row 16.
  // Plane 3 has full height like plane 0.
  int shift = (p == 1 || p == 2) ? chromaShift : 0;
  return picture.data[p] ? picture.data[p] + ptrdiff_t(y >> shift) * picture.linesize[p] : nullptr;
}

void ZeroPadding(uint8_t* top, int stride, int width, uint32_t rowBytes, int first, int count) {
  size_t used = size_t(width) * 3;
  if (rowBytes <= used) return;
  for (int y = first; y < first + count; ++y)
    std::memset(top + size_t(y) * size_t(stride) + used, 0, rowBytes - used);
}

}  // namespace

Status PictureToDib::BeginBands(const AVFrame& picture, int width, int height, uint8_t* top,
                                uint32_t rowBytes, Bands& bands) {
  bands = Bands{&picture, width, height, top, rowBytes};
  // Such a picture is converted by the first NextBand call, which is also where an unsupported
  // format is then reported.
  bands.whole = !CanBand(picture, width, height);
  if (bands.whole) return Status::Ok();
  if (!Scaler(picture, width, height)) return NoConversion(picture, width, height);
  MatchColourDetails(picture);
  bands.chromaShift = av_pix_fmt_desc_get(AVPixelFormat(picture.format))->log2_chroma_h;
  return Status::Ok();
}

Status PictureToDib::NextBand(Bands& bands, int& first, int& count) {
  first = bands.written;
  count = 0;
  const AVFrame& picture = *bands.picture;
  if (bands.whole) {
    if (bands.written == bands.height) return Status::Ok();
    Status s = ConvertTopDown(picture, bands.width, bands.height, bands.top, bands.rowBytes);
    if (!s) return s;
    count = bands.written = bands.height;
    return Status::Ok();
  }
  int stride = TopDownStride(bands.width);
  uint8_t* planes[4] = {bands.top, nullptr, nullptr, nullptr};
  int strides[4] = {stride, 0, 0, 0};
  // The scaler may hold rows back until later input comes: feed it until it
  // gives some or has had the whole picture.
  while (count == 0 && bands.fed < picture.height) {
    const uint8_t* slice[4];
    for (int p = 0; p < 4; ++p) slice[p] = PlaneFromRow(picture, p, bands.fed, bands.chromaShift);
    int rows = std::min(kBandRows, picture.height - bands.fed);
    // The slice pointers start at the current band, while the output pointer stays at the top of
    // the block: the scaler places its rows itself. A height of 40 is fed as 16, 16 and 8 rows.
    int out = sws_scale(sws_.get(), slice, picture.linesize, bands.fed, rows, planes, strides);
    bands.fed += rows;
    // `count` stays 0 here, so the row total below decides the outcome.
    if (out < 0 || bands.written + out > bands.height) break;
    count = out;
  }
  if (count > 0) {
    ZeroPadding(bands.top, stride, bands.width, bands.rowBytes, bands.written, count);
    bands.written += count;
    return Status::Ok();
  }
  if (bands.written != bands.height) {
    // Marks the input as used up, so a further call reports the same error and feeds nothing more.
    bands.fed = picture.height;
    return Status::Error("conversion to bgr24 gave " + std::to_string(bands.written) + " of " +
                         std::to_string(bands.height) + " rows");
  }
  return Status::Ok();
}

uint8_t* PictureToDib::TopDownBlock(int width, int height, std::vector<uint8_t>& buffer) {
  constexpr size_t kAlign = 64;
  size_t bytes = size_t(TopDownStride(width)) * size_t(height) + kAlign;
  if (buffer.size() < bytes) buffer.resize(bytes);
  uint8_t* top = buffer.data();
  // The 64 extra bytes leave room for this shift: an address 16 past a boundary moves on by 48, an
  // aligned one by 0. A later resize may move the storage, which ends the use of earlier pointers.
  return top + (kAlign - reinterpret_cast<uintptr_t>(top) % kAlign) % kAlign;
}

void PictureToDib::DescribeTopDown(uint8_t* top, int width, int height, uint32_t rowBytes,
                                   PixelRows& rows) {
  size_t stride = size_t(TopDownStride(width));
  rows.rowBytes = rowBytes;
  rows.height = height;
  // With a stride of 2240 and 576 rows the bottom row starts at 1288000, and 575 negative steps
  // lead back to `top`. `height` must be at least 1.
  rows.bottom = top + stride * size_t(height - 1);
  rows.step = -ptrdiff_t(stride);
}

Status PictureToDib::ConvertTopDown(const AVFrame& picture, int width, int height, uint8_t* top,
                                    uint32_t rowBytes) {
  int stride = TopDownStride(width);
  if (Status s = Scale(picture, width, height, top, stride); !s) return s;
  size_t used = size_t(width) * 3;
  // Has to follow Scale, which may write past the last pixel. At width 721 and `rowBytes` 2164 it
  // clears one byte per row. `rowBytes` must not exceed the stride, or the next row's pixels would
  // be wiped.
  if (rowBytes > used) {
    for (int y = 0; y < height; ++y)
      std::memset(top + size_t(y) * size_t(stride) + used, 0, rowBytes - used);
  }
  return Status::Ok();
}

}  // namespace zembrel::libav
