#pragma once

// The original's frames as the compression passes read them: packed bitmaps
// decoded by the media layer, whose pixels go to the encoders.

#include <cstddef>
#include <cstdint>
#include <span>

#include "avi/status.h"
#include "avi/structs.h"
#include "media/cavi_stream.h"

namespace zembrel {

// Where the pixels of the original's decoded frames lie in the packed bitmap.
struct PackedLayout {
  BitmapInfoHeader header;
  size_t formatBytes = 0;  // header and colour table
  size_t pixelBytes = 0;
};

Result<PackedLayout> LayoutOf(const uint8_t* dib);
bool SameLayout(const PackedLayout& a, const PackedLayout& b);

// The pixels of decoded frame `frame`, valid until the next decode; empty when
// no frame of the layout came.
std::span<const uint8_t> DecodedPixels(CAVIStream& video, int frame, const PackedLayout& layout);

}  // namespace zembrel
