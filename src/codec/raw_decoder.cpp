/*
 * Serves frames of uncompressed video as bitmap rows. GetFrame keeps one bottom-up picture in a
 * buffer of its own and goes back to an earlier frame when the wanted one is empty; DecodeRows
 * usually skips that buffer and describes the stored rows in place through a start pointer and a
 * signed step. Two frame numbers track the kept picture: which frame it answers for and which
 * stored frame it came from. The open function checks depth and masks before a decoder is built,
 * so the class does not check them again.
 */
#include "codec/raw_decoder.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "codec/dib.h"
#include "codec/yuv_conversion.h"

namespace zembrel {

namespace {

bool SupportedDepth(const BitmapInfoHeader& h) {
  // Colour masks are accepted for 16 and 32 bits only.
  if (h.compression == kBiBitfields) return h.bitCount == 16 || h.bitCount == 32;
  switch (h.bitCount) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
      return true;
    default:
      return false;
  }
}

// The colour table (palette formats) or the three colour masks (BI_BITFIELDS)
// that follow the header; a short format block is padded with zeros.
std::vector<uint8_t> ColourTable(const BitmapInfoHeader& h, std::span<const uint8_t> format,
                                 uint32_t& entries) {
  // The three masks, 12 bytes, start right after the 40-byte header even when h.size is larger; a
  // palette starts after the full header.
  size_t offset = 40;
  size_t bytes = 0;
  entries = 0;
  if (h.compression == kBiBitfields) {
    bytes = 12;
  } else if (h.bitCount <= 8) {
    uint32_t full = 1u << h.bitCount;
    // For 8 bits, a clrUsed of 16 gives 16 entries in 64 bytes, while 0 or 300 gives the full 256.
    entries = (h.clrUsed == 0 || h.clrUsed > full) ? full : h.clrUsed;
    bytes = size_t(entries) * 4;
    if (h.size >= 40 && h.size <= format.size()) offset = h.size;
  }
  std::vector<uint8_t> table(bytes, 0);
  // The offset test also keeps the subtraction below from wrapping around when the format block
  // ends early.
  if (bytes > 0 && offset < format.size()) {
    size_t available = std::min(bytes, format.size() - offset);
    std::memcpy(table.data(), format.data() + offset, available);
  }
  return table;
}

class UncompressedDecoder : public FrameDecoder {
 public:
  // Only a reference to `source` is kept, so it must outlive the decoder. The output header is
  // rewritten as a plain 40-byte, bottom-up one whatever the input was, with topDown_ remembering
  // the stored row order.
  UncompressedDecoder(const BitmapInfoHeader& input, std::span<const uint8_t> format,
                      const FrameSource& source)
      : source_(source), topDown_(input.height < 0) {
    header_ = input;
    header_.size = 40;
    header_.height = topDown_ ? -input.height : input.height;
    rowBytes_ = DibRowBytes(header_.width, header_.bitCount);
    header_.sizeImage = rowBytes_ * uint32_t(header_.height);
    uint32_t entries = 0;
    table_ = ColourTable(input, format, entries);
    header_.clrUsed = entries;
    // The important-colour count may not exceed the entries kept; 0 means that all of them matter.
    if (header_.clrImportant > entries) header_.clrImportant = 0;
    what_ = DescribeVideoFormat(input);
  }

  const BitmapInfoHeader& OutputHeader() const override { return header_; }

  Result<std::span<const uint8_t>> GetFrame(int64_t n) override {
    if (n < 0 || n >= source_.FrameCount()) {
      return Status::Error(what_ + ": frame " + std::to_string(n) + " is outside 0.." +
                           std::to_string(source_.FrameCount() - 1));
    }
    if (n != kept_) {
      Status s = Load(n);
      if (!s) return s;
    }
    // The span points into out_, so a later call that loads another picture overwrites what it
    // shows.
    return out_.bytes();
  }

  // A stored frame is read straight into the caller's buffer, its rows left
  // as stored and its planes converted from there. A frame already at hand,
  // a dropped or faulty one goes the way of GetFrame, which says what is wrong.
  Status DecodeRows(int64_t n, std::vector<uint8_t>& buffer, PixelRows& rows, YuvPicture* planes,
                    Status* planesStatus) override {
    if (n < 0 || n >= source_.FrameCount() || n == kept_)
      return FrameDecoder::DecodeRows(n, buffer, rows, planes, planesStatus);
    size_t need = size_t(rowBytes_) * size_t(header_.height);
    // The frame must hold every row, because the pointers set below reach across all of `need`.
    if (!source_.ReadFrame(n, buffer) || buffer.empty() || buffer.size() < need)
      return FrameDecoder::DecodeRows(n, buffer, rows, planes, planesStatus);
    // Growing the vector may move its data, so the row pointers are taken only afterwards.
    buffer.resize(buffer.size() + kReadSlack);
    rows.rowBytes = rowBytes_;
    rows.height = header_.height;
    // Four top-down rows of 12 bytes need 48: the bottom row starts at byte 36 and each step up is
    // -12. Bottom-up rows start at 0 and step by +12. kept_ stays as it was, since out_ is not
    // touched.
    rows.bottom = topDown_ ? buffer.data() + (need - rowBytes_) : buffer.data();
    rows.step = topDown_ ? -ptrdiff_t(rowBytes_) : ptrdiff_t(rowBytes_);
    if (!planes) return Status::Ok();
    // Even-width BGR rows top-down are what the scaler reads: no copy between.
    if (topDown_ && header_.compression == kBiRgb && header_.bitCount == 24 &&
        header_.width % 2 == 0) {
      *planesStatus =
          PlanesConverter().ConvertRows(header_, buffer.data(), int(rowBytes_), *planes);
    } else {
      // header_ holds the positive height, so the sign is put back to tell the converter the real
      // row order.
      BitmapInfoHeader stored = header_;
      if (topDown_) stored.height = -stored.height;
      *planesStatus = PlanesConverter().Convert(stored, std::span(buffer.data(), need), *planes);
    }
    // The rows are good at this point; a failed plane conversion is reported through planesStatus
    // alone.
    return Status::Ok();
  }

 private:
  // What the scaler's vector code may read past the last row.
  static constexpr size_t kReadSlack = 64;

  // A dropped (empty) frame shows the last stored picture before it.
  Status Load(int64_t n) {
    for (int64_t m = n; m >= 0; --m) {
      // Say frame 5 is stored and 6 and 7 are empty. Asking for 7 reads 7 and 6, then stops at 5;
      // if 5 is already in the buffer, only kept_ changes and nothing is copied.
      if (m == keptPicture_) {
        kept_ = n;
        return Status::Ok();
      }
      Status s = source_.ReadFrame(m, data_);
      if (!s) return Status::Error(what_ + ": frame " + std::to_string(m) + ": " + s.message());
      if (data_.empty()) continue;
      s = Store(m);
      if (!s) return s;
      kept_ = n;
      return Status::Ok();
    }
    return Status::Error(what_ + ": frame " + std::to_string(n) +
                         " is dropped and no stored frame precedes it");
  }

  Status Store(int64_t m) {
    uint64_t need = uint64_t(rowBytes_) * uint64_t(header_.height);
    // This test comes before out_ is touched, so a short frame leaves the kept picture and both
    // frame numbers valid. Bytes beyond `need` are ignored.
    if (data_.size() < need) {
      return Status::Error(what_ + ": frame " + std::to_string(m) + " has " +
                           std::to_string(data_.size()) + " bytes, a " +
                           std::to_string(header_.width) + "x" + std::to_string(header_.height) +
                           " frame needs " + std::to_string(need));
    }
    // Header and colour table do not change after construction, so one allocation serves every
    // frame.
    if (!out_.allocated()) out_.Allocate(header_, table_);
    uint8_t* dst = out_.pixels();
    if (!topDown_) {
      std::memcpy(dst, data_.data(), size_t(need));
    } else {
      for (int32_t y = 0; y < header_.height; ++y) {
        // Stored row 0 is the top one and goes to the last row of the buffer.
        std::memcpy(dst + size_t(header_.height - 1 - y) * rowBytes_,
                    data_.data() + size_t(y) * rowBytes_, rowBytes_);
      }
    }
    keptPicture_ = m;
    return Status::Ok();
  }

  const FrameSource& source_;
  BitmapInfoHeader header_;
  bool topDown_;
  uint32_t rowBytes_ = 0;
  std::vector<uint8_t> table_;
  std::string what_;
  DibBuffer out_;
  std::vector<uint8_t> data_;
  int64_t kept_ = -1;         // frame whose picture the buffer holds
  int64_t keptPicture_ = -1;  // the stored frame that picture came from
};

}  // namespace

Result<std::unique_ptr<FrameDecoder>> OpenUncompressedDecoder(const BitmapInfoHeader& header,
                                                              std::span<const uint8_t> format,
                                                              const FrameSource& source) {
  if (!SupportedDepth(header)) {
    return Status::Error(DescribeVideoFormat(header) +
                         (header.compression == kBiBitfields ? " BI_BITFIELDS" : " BI_RGB") +
                         " frames are not supported");
  }
  // 52 is the 40-byte header plus three 4-byte masks. The check is needed because ColourTable
  // would fill missing masks with zeros without reporting it.
  if (header.compression == kBiBitfields && format.size() < 52) {
    return Status::Error(DescribeVideoFormat(header) +
                         ": BI_BITFIELDS format lacks its three colour masks (" +
                         std::to_string(format.size()) + " bytes, 52 needed)");
  }
  std::unique_ptr<FrameDecoder> decoder =
      std::make_unique<UncompressedDecoder>(header, format, source);
  return decoder;
}

}  // namespace zembrel
