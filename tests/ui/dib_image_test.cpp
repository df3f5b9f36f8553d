/*
 * Checks how packed DIB bytes, a 40-byte header with an optional colour table and the pixel rows
 * behind it, become a QImage. Each test builds a header with DibHeader(), writes pixels or spoils
 * a field at a fixed offset, and compares the result of DibToImage(). The good cases cover 24, 16
 * and 8 bits per pixel and both row orders; bad input must give a null image.
 */
#include "ui/dib_image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace zembrel::ui {
namespace {

// Writes the lowest byte first, the byte order of DIB header fields, whatever the machine's own
// order is.
void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = uint8_t(value >> (8 * i));
}

// A packed DIB header with `colours` table entries and room for the rows.
std::vector<uint8_t> DibHeader(int width, int height, int bitCount, int colours = 0) {
  // Rows are padded to whole 4-byte units: 2 pixels of 24 bits are 48 bits, (48 + 31) / 32 = 2
  // units, so 8 bytes. A negative height marks top-down rows and counts by its size.
  size_t stride = (size_t(width) * size_t(bitCount) + 31) / 32 * 4;
  std::vector<uint8_t> dib(40 + size_t(colours) * 4 +
                           stride * size_t(height < 0 ? -height : height));
  Put32(dib, 0, 40);
  Put32(dib, 4, uint32_t(width));
  Put32(dib, 8, uint32_t(height));
  dib[12] = 1;
  dib[14] = uint8_t(bitCount);
  Put32(dib, 32, uint32_t(colours));
  return dib;
}

TEST(DibImageTest, TwentyFourBitRowsAreBottomUpBgr) {
  std::vector<uint8_t> dib = DibHeader(2, 2, 24);
  // Stored first: the bottom row, red then green; then the top row, blue then white.
  const uint8_t rows[] = {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0};
  std::copy(std::begin(rows), std::end(rows), dib.begin() + 40);
  QImage image = DibToImage(dib);
  ASSERT_EQ(image.size(), QSize(2, 2));
  EXPECT_EQ(image.pixel(0, 0), qRgb(0, 0, 255));
  EXPECT_EQ(image.pixel(1, 0), qRgb(255, 255, 255));
  EXPECT_EQ(image.pixel(0, 1), qRgb(255, 0, 0));
  EXPECT_EQ(image.pixel(1, 1), qRgb(0, 255, 0));
}

TEST(DibImageTest, SixteenBitIsRgb555AndTopDownWhenHeightIsNegative) {
  std::vector<uint8_t> dib = DibHeader(2, -2, 16);
  // Rows of 4 bytes: red, green / blue, white as 5-5-5 words.
  const uint16_t pixels[] = {0x7C00, 0x03E0, 0x001F, 0x7FFF};
  // Each word is split by hand, low byte first.
  for (int i = 0; i < 4; ++i) {
    dib[40 + size_t(i) * 2] = uint8_t(pixels[i]);
    dib[41 + size_t(i) * 2] = uint8_t(pixels[i] >> 8);
  }
  QImage image = DibToImage(dib);
  ASSERT_EQ(image.size(), QSize(2, 2));
  EXPECT_EQ(image.pixel(0, 0), qRgb(255, 0, 0));
  EXPECT_EQ(image.pixel(1, 0), qRgb(0, 255, 0));
  EXPECT_EQ(image.pixel(0, 1), qRgb(0, 0, 255));
  EXPECT_EQ(image.pixel(1, 1), qRgb(255, 255, 255));
}

TEST(DibImageTest, EightBitUsesTheColourTable) {
  std::vector<uint8_t> dib = DibHeader(1, 1, 8, 2);
  const uint8_t table[] = {0, 0, 0, 0, 30, 20, 10, 0};  // BGRx
  std::copy(std::begin(table), std::end(table), dib.begin() + 40);
  // The pixel follows the 40-byte header and two 4-byte entries, at 48. Index 1 picks 30, 20, 10,
  // stored blue first, hence qRgb(10, 20, 30).
  dib[48] = 1;
  QImage image = DibToImage(dib);
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.pixel(0, 0), qRgb(10, 20, 30));
}

// Each buffer differs from a valid one in a single respect, and the last check shows that the
// unspoiled one is accepted. 39 bytes are one short of a header.
TEST(DibImageTest, BadBytesGiveNoImage) {
  std::vector<uint8_t> good = DibHeader(4, 4, 24);
  std::vector<uint8_t> shortRows(good.begin(), good.end() - 1);
  std::vector<uint8_t> noWidth = DibHeader(4, 4, 24);
  Put32(noWidth, 4, 0);
  std::vector<uint8_t> huge = DibHeader(4, 4, 24);
  Put32(huge, 4, 0x7FFFFFFF);
  std::vector<uint8_t> fourBit = DibHeader(4, 4, 4);
  std::vector<uint8_t> compressed = DibHeader(4, 4, 24);
  Put32(compressed, 16, 0x34363248);
  const std::vector<uint8_t>* cases[] = {&shortRows, &noWidth, &huge, &fourBit, &compressed};
  for (const std::vector<uint8_t>* dib : cases) EXPECT_TRUE(DibToImage(*dib).isNull());
  EXPECT_TRUE(DibToImage(std::vector<uint8_t>(39)).isNull());
  EXPECT_FALSE(DibToImage(good).isNull());
}

}  // namespace
}  // namespace zembrel::ui
