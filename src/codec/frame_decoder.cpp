/*
 * Chooses the decoder for a stream and supplies default ways of handing out a frame, which derived
 * decoders can override. The defaults rest on GetFrame for the packed bitmap and OutputHeader for
 * its layout. DecodeLent goes through DecodeRows, which calls CopyFrameRows and then, if planes
 * are wanted, CopyPlanes, so by default frame n is fetched twice in that case.
 */
#include "codec/frame_decoder.h"

#include <algorithm>
#include <cstring>

#include "codec/dib.h"
#include "codec/lent_picture.h"
#include "codec/libav_decoder.h"
#include "codec/raw_decoder.h"
#include "codec/yuv_conversion.h"

namespace zembrel {

Result<std::unique_ptr<FrameDecoder>> FrameDecoder::Open(const AviStreamInfo& info,
                                                         std::span<const uint8_t> format,
                                                         const FrameSource& source) {
  Result<BitmapInfoHeader> header = ParseBitmapInfoHeader(format);
  if (!header) return header.status();
  // Checked before either kind of decoder is opened, so a refused size reaches neither.
  Status size = CheckFrameSize(header->width, header->height, DescribeVideoFormat(*header));
  if (!size) return size;
  if (header->compression == kBiRgb || header->compression == kBiBitfields) {
    return OpenUncompressedDecoder(*header, format, source);
  }
  return OpenLibavDecoder(info, *header, format, source);
}

DecodeStart FrameSource::DecodeStartFor(int64_t frame) const {
  int64_t key = KeyFrameAtOrBefore(frame);
  // Without a key frame at or before the frame (-1), or with an answer that lies after it,
  // decoding starts at frame 0. A key frame at 100 for frame 120 gives {100, 0}.
  return DecodeStart{key < 0 || key > frame ? 0 : key, 0};
}

FrameDecoder::FrameDecoder() = default;
FrameDecoder::~FrameDecoder() = default;

Status FrameDecoder::CopyPlanes(int64_t n, YuvPicture& picture) {
  Result<std::span<const uint8_t>> dib = GetFrame(n);
  if (!dib) return dib.status();
  const BitmapInfoHeader& h = OutputHeader();
  size_t offset = size_t(DibPixelOffset(h));
  // subspan below requires an offset no larger than the span.
  if (dib->size() < offset) return Status::Error("the decoded frame is shorter than its header");
  return PlanesConverter().Convert(h, dib->subspan(offset), picture);
}

DibToYuv& FrameDecoder::PlanesConverter() {
  if (!dibToYuv_) dibToYuv_ = std::make_unique<DibToYuv>();
  return *dibToYuv_;
}

Status FrameDecoder::DecodeRows(int64_t n, std::vector<uint8_t>& buffer, PixelRows& rows,
                                YuvPicture* planes, Status* planesStatus) {
  const BitmapInfoHeader& h = OutputHeader();
  size_t bytes = size_t(DibPixelBytes(h));
  if (buffer.size() < bytes + 1) buffer.resize(bytes + 1);
  Status s = CopyFrameRows(n, buffer.data(), bytes);
  if (!s) return s;
  rows.rowBytes = DibRowBytes(h.width, h.bitCount);
  rows.height = h.height < 0 ? -h.height : h.height;
  rows.bottom = buffer.data();
  rows.step = ptrdiff_t(rows.rowBytes);
  // The rows are already copied out, so this may call GetFrame again and invalidate its earlier
  // span. A failure goes to planesStatus alone and the rows still count as delivered; planesStatus
  // must not be null when planes is given.
  if (planes) *planesStatus = CopyPlanes(n, *planes);
  return Status::Ok();
}

Status FrameDecoder::DecodeLent(int64_t n, LentPicture& lent, std::vector<uint8_t>& buffer,
                                PixelRows& rows, YuvPicture* planes, Status* planesStatus) {
  // An empty lent picture tells the caller to use the rows instead.
  lent.Clear();
  return DecodeRows(n, buffer, rows, planes, planesStatus);
}

Status FrameDecoder::CopyFrameRows(int64_t n, uint8_t* rows, size_t size) {
  Result<std::span<const uint8_t>> dib = GetFrame(n);
  if (!dib) return dib.status();
  const BitmapInfoHeader& h = OutputHeader();
  size_t offset = size_t(DibPixelOffset(h));
  // Compared before subtracting, because size_t would wrap round to a huge count.
  size_t available = dib->size() > offset ? dib->size() - offset : 0;
  std::memcpy(rows, dib->data() + offset, std::min(size, available));
  return Status::Ok();
}

}  // namespace zembrel
