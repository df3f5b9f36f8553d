/*
 * Gives a decoded frame's pixels only when its bitmap header still matches the layout LayoutOf
 * read earlier; a frame of another shape yields an empty span.
 */
#include "jobs/decoded_frames.h"

namespace zembrel {

Result<PackedLayout> LayoutOf(const uint8_t* dib) {
  // `dib` must not be null, since 40 bytes are read from it unchecked.
  Result<BitmapInfoHeader> header = ParseBitmapInfoHeader(std::span(dib, 40));
  if (!header) return header.status();
  // A negative height passes, as it marks a bitmap stored top row first.
  if (header->width <= 0 || header->height == 0 || header->bitCount == 0 || header->clrUsed > 256) {
    return Status::Error("the decoded frame has an unusable bitmap header");
  }
  PackedLayout layout;
  layout.header = *header;
  layout.formatBytes = size_t(DibPixelOffset(*header));
  layout.pixelBytes = size_t(DibPixelBytes(*header));
  return layout;
}

bool SameLayout(const PackedLayout& a, const PackedLayout& b) {
  return a.header.width == b.header.width && a.header.height == b.header.height &&
         a.header.bitCount == b.header.bitCount && a.formatBytes == b.formatBytes;
}

std::span<const uint8_t> DecodedPixels(CAVIStream& video, int frame, const PackedLayout& layout) {
  const uint8_t* dib = video.GetFrame(frame);
  if (!dib) return {};
  Result<PackedLayout> got = LayoutOf(dib);
  if (!got || !SameLayout(*got, layout)) return {};
  return std::span(dib + layout.formatBytes, layout.pixelBytes);
}

}  // namespace zembrel
