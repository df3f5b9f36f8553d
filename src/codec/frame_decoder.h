#pragma once

// Decodes frames of a video stream into packed device-independent bitmaps: the
// 40-byte BITMAPINFOHEADER, the colour table, then the pixel rows bottom-up,
// each padded to 4 bytes. Uncompressed sources (BI_RGB at 8, 16, 24, 32 bits,
// BI_BITFIELDS) come out in their own format unchanged; compressed ones as
// 24-bit BGR. Frame n is the n-th picture in display order however it is
// reached: random access starts where the source says decoding must start for
// it (mostly the nearest key frame at or before it); asking for the next frame
// decodes one frame.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "avi/reader_decode_start.h"
#include "avi/status.h"
#include "avi/structs.h"
#include "codec/yuv_picture.h"

namespace zembrel {

class DibToYuv;
class LentPicture;

// What a decoder needs of the stream it decodes.
class FrameSource {
 public:
  virtual ~FrameSource() = default;
  virtual int64_t FrameCount() const = 0;
  // Nearest key frame at or before `frame`; -1 when none.
  virtual int64_t KeyFrameAtOrBefore(int64_t frame) const = 0;
  // Where decoding must start for `frame` to come out exactly, and how many
  // frames from there on that start cannot give. By default the nearest key
  // frame at or before it, standing on its own.
  virtual DecodeStart DecodeStartFor(int64_t frame) const;
  // The stored bytes of one frame (possibly none: a dropped frame).
  virtual Status ReadFrame(int64_t frame, std::vector<uint8_t>& data) const = 0;
};

// Where DecodeRows left a frame's pixel rows: row y of the bitmap (0 the
// bottom one, in the packed bitmap's order) starts at Row(y); each row is
// `rowBytes` long, its padding to 4 bytes included.
struct PixelRows {
  const uint8_t* bottom = nullptr;
  ptrdiff_t step = 0;  // from a row to the one above it
  size_t rowBytes = 0;
  int height = 0;
  const uint8_t* Row(int y) const { return bottom + ptrdiff_t(y) * step; }
};

class FrameDecoder {
 public:
  // Fails with a message naming the FourCC when no decoder knows the format.
  static Result<std::unique_ptr<FrameDecoder>> Open(const AviStreamInfo& info,
                                                    std::span<const uint8_t> format,
                                                    const FrameSource& source);
  FrameDecoder();
  virtual ~FrameDecoder();
  FrameDecoder(const FrameDecoder&) = delete;
  FrameDecoder& operator=(const FrameDecoder&) = delete;

  // The packed bitmap of frame n, valid until the next call; an error says why
  // no picture came (frame out of range, damaged data, decoder failure).
  virtual Result<std::span<const uint8_t>> GetFrame(int64_t n) = 0;
  // The pixel rows of frame n (the bitmap after its header and colour table),
  // written into `rows`, which holds `size` bytes (at most that many are
  // written). For callers that keep frames in buffers of their own: decoders
  // that convert pictures write them there directly, saving a copy.
  virtual Status CopyFrameRows(int64_t n, uint8_t* rows, size_t size);
  // Frame n as 8-bit Y'CbCr 4:2:0 planes, the pictures the quality metrics
  // compare: a decoder's own planes when it decodes to 4:2:0, converted from
  // its picture otherwise; uncompressed frames converted as the two-codec pass
  // converts them for its encoders. Asking for the frame just delivered as a
  // bitmap decodes nothing again.
  virtual Status CopyPlanes(int64_t n, YuvPicture& picture);
  // Frame n's pixel rows, the ones CopyFrameRows writes, into `buffer` (reused
  // from call to call) in whichever order the decoder has them without copying
  // them once more: `rows` says where. With `planes`, the frame's planes too,
  // as CopyPlanes gives them, that outcome in `planesStatus`.
  virtual Status DecodeRows(int64_t n, std::vector<uint8_t>& buffer, PixelRows& rows,
                            YuvPicture* planes, Status* planesStatus);
  // Frame n as DecodeRows gives it, except that a decoder that can lend its
  // picture puts it in `lent` instead of converting it (RowBandConverter turns
  // it into the same rows, on any thread); `lent` stays empty otherwise.
  virtual Status DecodeLent(int64_t n, LentPicture& lent, std::vector<uint8_t>& buffer,
                            PixelRows& rows, YuvPicture* planes, Status* planesStatus);
  // The header every delivered frame carries.
  virtual const BitmapInfoHeader& OutputHeader() const = 0;

 protected:
  DibToYuv& PlanesConverter();

 private:
  std::unique_ptr<DibToYuv> dibToYuv_;
};

}  // namespace zembrel
