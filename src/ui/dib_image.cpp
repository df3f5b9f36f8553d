/*
 * Turns the bytes of a packed bitmap into a QImage that owns its pixels. ReadLayout checks the
 * header and works out where the colour table and rows lie, FormatOf picks the matching QImage
 * format, and DibToImage copies row by row. ReadLayout must succeed first, because the later steps
 * index the bytes by its offsets without checking them again.
 */
#include "ui/dib_image.h"

#include <cstring>
#include <vector>

namespace zembrel::ui {
namespace {

constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiBitfields = 3;
// Larger frames are not a movie the preview can show.
constexpr int64_t kMaxSide = 16384;

uint32_t Le32(std::span<const uint8_t> bytes, size_t at) {
  return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
         uint32_t(bytes[at + 3]) << 24;
}

uint16_t Le16(std::span<const uint8_t> bytes, size_t at) {
  return uint16_t(bytes[at] | bytes[at + 1] << 8);
}

struct DibLayout {
  int width = 0;
  int height = 0;  // always positive
  bool bottomUp = true;
  int bitCount = 0;
  uint32_t compression = kBiRgb;
  size_t colours = 0;
  size_t masksAt = 0;
  size_t pixelsAt = 0;
  size_t stride = 0;
};

bool ReadLayout(std::span<const uint8_t> dib, DibLayout& layout) {
  if (dib.size() < 40) return false;
  uint32_t headerSize = Le32(dib, 0);
  if (headerSize < 40 || headerSize > dib.size()) return false;
  int64_t width = int32_t(Le32(dib, 4));
  int64_t height = int32_t(Le32(dib, 8));
  layout.bitCount = Le16(dib, 14);
  layout.compression = Le32(dib, 16);
  uint32_t used = Le32(dib, 32);
  // The sides are held in 64 bits, so even the lowest 32-bit height can be compared and rejected
  // before it is negated below.
  if (width < 1 || width > kMaxSide || height == 0 || height < -kMaxSide || height > kMaxSide) {
    return false;
  }
  layout.width = int(width);
  layout.bottomUp = height > 0;
  layout.height = int(height > 0 ? height : -height);
  // A count of 0 stands for the full 256 entries of an 8-bit image.
  if (layout.bitCount == 8) layout.colours = used == 0 || used > 256 ? 256 : used;
  bool masks = layout.compression == kBiBitfields;
  if (layout.compression != kBiRgb && !(masks && layout.bitCount == 16)) return false;
  layout.masksAt = headerSize;
  layout.pixelsAt = headerSize + (masks && headerSize == 40 ? 12 : 0) + layout.colours * 4;
  // Rows are padded to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
  // words, so 16 bytes.
  layout.stride = (size_t(layout.width) * size_t(layout.bitCount) + 31) / 32 * 4;
  return layout.pixelsAt + layout.stride * size_t(layout.height) <= dib.size();
}

QImage::Format FormatOf(std::span<const uint8_t> dib, const DibLayout& layout) {
  switch (layout.bitCount) {
    case 8:
      return QImage::Format_Indexed8;
    case 16:
      // The second mask is green; six green bits mean 5-6-5, and other masks are read as 5-5-5.
      if (layout.compression == kBiBitfields && Le32(dib, layout.masksAt + 4) == 0x07E0) {
        return QImage::Format_RGB16;
      }
      return QImage::Format_RGB555;
    case 24:
      return QImage::Format_BGR888;
    case 32:
      return QImage::Format_RGB32;
    default:
      return QImage::Format_Invalid;
  }
}

QList<QRgb> ColourTable(std::span<const uint8_t> dib, const DibLayout& layout) {
  QList<QRgb> table;
  // The table ends where the pixels begin. Its entries are blue, green, red and an unused byte,
  // hence the reversed order below.
  size_t at = layout.pixelsAt - layout.colours * 4;
  for (size_t i = 0; i < layout.colours; ++i, at += 4) {
    table.append(qRgb(dib[at + 2], dib[at + 1], dib[at]));
  }
  // Indices past a short table show black rather than reading beyond it.
  while (table.size() < 256) table.append(qRgb(0, 0, 0));
  return table;
}

}  // namespace

QImage DibToImage(std::span<const uint8_t> dib) {
  DibLayout layout;
  if (!ReadLayout(dib, layout)) return {};
  QImage::Format format = FormatOf(dib, layout);
  if (format == QImage::Format_Invalid) return {};
  QImage image(layout.width, layout.height, format);
  if (image.isNull()) return {};
  if (format == QImage::Format_Indexed8) image.setColorTable(ColourTable(dib, layout));
  // Only the pixel bytes are copied, 15 of the 16 in the example above, since source and image
  // rows each have their own padding.
  size_t rowBytes = size_t(layout.width) * size_t(layout.bitCount) / 8;
  for (int y = 0; y < layout.height; ++y) {
    // In a bottom-up image of height 3, the top row 0 comes from stored row 2.
    int source = layout.bottomUp ? layout.height - 1 - y : y;
    std::memcpy(image.scanLine(y), dib.data() + layout.pixelsAt + layout.stride * size_t(source),
                rowBytes);
  }
  return image;
}

}  // namespace zembrel::ui
