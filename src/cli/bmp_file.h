#pragma once

// A decoded frame (a packed DIB: BITMAPINFOHEADER, colour table or bit masks,
// pixel rows) as the bytes of a .bmp file.

#include <cstdint>
#include <vector>

#include "avi/status.h"

namespace zembrel::cli {

// Reads the layout from the header at `dib`; fails on a header that no
// decoder delivers (no size, an odd bit depth, a picture beyond 1 GiB).
Result<std::vector<uint8_t>> PackedDibToBmp(const uint8_t* dib);

}  // namespace zembrel::cli
