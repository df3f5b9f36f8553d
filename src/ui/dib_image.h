#pragma once

// A packed device-independent bitmap (the 40-byte header, the colour table or
// bit masks, then bottom-up rows padded to 4 bytes) as a QImage, top row first.

#include <QImage>
#include <cstdint>
#include <span>

namespace zembrel::ui {

// 8, 16, 24 and 32 bits per pixel, uncompressed (16 bits also with 5-6-5
// masks). A null image for anything else or for bytes too short for the header
// they carry.
QImage DibToImage(std::span<const uint8_t> dib);

}  // namespace zembrel::ui
