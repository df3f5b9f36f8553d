// Uncompressed frames come out in their own format, bytes unchanged.

#include <gtest/gtest.h>

#include <cstring>

#include "codec/frame_decoder.h"
#include "support/codec_support.h"

namespace zembrel {
namespace {

using test::Ffmpeg;
using test::Quote;

// For each of four pixel formats, a short movie made by ffmpeg is decoded and the pixels are
// compared with the stored bytes, turned over where the format is top-down. SetUp makes the movie
// and an in-memory frame source; the part methods open decoders on that source, and two
// parameterised tests call them in turn. Edits to source_ last until it is replaced, so parts that
// damage frames cannot share it. Hand-built formats then cover masks, short colour tables and
// refusals. A decoded frame is a 40-byte header, then the colour table or masks, then the pixels.
struct RawCase {
  const char* pixelFormat;  // ffmpeg's name
  int bitCount;
  size_t colourTable;  // bytes after the header
};

// ffmpeg stores uncompressed AVI frames top-down (negative height), rows
// padded to 4 bytes; 66 pixels need padding at 8 and 24 bits.
class RawDecoder : public ::testing::TestWithParam<RawCase> {
 protected:
  void SetUp() override {
    path_ = dir_.File("raw.avi");
    // 0.4 seconds at 25 frames per second give ten frames, so the parts may ask for numbers 0 to
    // 9.
    Ffmpeg("-f lavfi -i testsrc=size=66x50:rate=25 -t 0.4 -pix_fmt " +
           std::string(GetParam().pixelFormat) + " -c:v rawvideo " + Quote(path_));
    movie_ = test::ProbeMovie(path_);
    source_ = std::make_unique<test::MemoryFrameSource>(movie_);
  }

  std::vector<uint8_t> Stored(int64_t n) { return source_->frame(n); }
  // The stored row length with its padding: 66 pixels take 68 bytes at 8 bits, 132 at 16, 200 at
  // 24 and 264 at 32.
  uint32_t RowBytes() const { return DibRowBytes(66, uint16_t(GetParam().bitCount)); }

  // Reverses the order of the rows and leaves the bytes within each row alone, padding included:
  // of 50 rows, row 0 goes to row 49. The input must hold whole rows, since bytes of a partial
  // last row are not copied.
  std::vector<uint8_t> Flipped(const std::vector<uint8_t>& rows) {
    std::vector<uint8_t> out(rows.size());
    size_t row = RowBytes();
    size_t height = rows.size() / row;
    for (size_t y = 0; y < height; ++y) {
      std::memcpy(&out[(height - 1 - y) * row], &rows[y * row], row);
    }
    return out;
  }

  void TopDownFrames();
  void BottomUpFrames();
  void RowsAsGetFrameGivesThem(const std::vector<uint8_t>& format);
  void SameAsFfmpeg();
  void ShortFrame();
  void DroppedFrame();

  test::TempDir dir_;
  std::string path_;
  test::ProbedMovie movie_;
  std::unique_ptr<test::MemoryFrameSource> source_;
};

void RawDecoder::TopDownFrames() {
  const RawCase& c = GetParam();
  // The comparison with Flipped rows below holds only for a top-down movie, so a positive height
  // would make the later failures misleading.
  ASSERT_LT(ParseBitmapInfoHeader(movie_.format)->height, 0) << "ffmpeg wrote bottom-up rows";
  auto decoder = FrameDecoder::Open(movie_.info, movie_.format, *source_);
  ASSERT_TRUE(decoder.ok()) << decoder.message();
  const BitmapInfoHeader& h = (*decoder)->OutputHeader();
  EXPECT_EQ(h.width, 66);
  // The stored height is negative, but the output header gives it as positive, in step with the
  // turned rows.
  EXPECT_EQ(h.height, 50);
  EXPECT_EQ(h.bitCount, c.bitCount);
  EXPECT_EQ(h.compression, kBiRgb);
  EXPECT_EQ(h.sizeImage, RowBytes() * 50);
  // The order makes the decoder jump back, reach the last frame and give the same frame twice
  // running.
  for (int64_t n : {3, 0, 9, 4, 4}) {
    auto frame = (*decoder)->GetFrame(n);
    ASSERT_TRUE(frame.ok()) << frame.message();
    // For pal8 this is 40 + 1024 + 68 * 50 = 4464 bytes, and for bgr24 it is 40 + 0 + 200 * 50 =
    // 10040.
    ASSERT_EQ(frame->size(), 40 + c.colourTable + h.sizeImage);
    std::vector<uint8_t> table(frame->begin() + 40, frame->begin() + 40 + long(c.colourTable));
    EXPECT_EQ(table, std::vector<uint8_t>(movie_.format.begin() + 40, movie_.format.end()));
    std::vector<uint8_t> pixels(frame->begin() + 40 + long(c.colourTable), frame->end());
    EXPECT_EQ(pixels, Flipped(Stored(n))) << "frame " << n;
  }
}

void RawDecoder::BottomUpFrames() {
  std::vector<uint8_t> format = movie_.format;
  int32_t height = 50;
  // The height field lies at byte 8 of the header, after its size and width. Changing -50 to 50
  // declares the same stored bytes bottom-up, so they must now come out without being turned.
  std::memcpy(&format[8], &height, 4);
  auto decoder = FrameDecoder::Open(movie_.info, format, *source_);
  ASSERT_TRUE(decoder.ok()) << decoder.message();
  for (int64_t n : {0, 7}) {
    auto frame = (*decoder)->GetFrame(n);
    ASSERT_TRUE(frame.ok()) << frame.message();
    std::vector<uint8_t> pixels(frame->begin() + 40 + long(GetParam().colourTable), frame->end());
    EXPECT_EQ(pixels, Stored(n)) << "frame " << n;
  }
}

// DecodeRows, on a decoder of its own so that no frame is at hand, leaves the
// pixels GetFrame gives and the planes CopyPlanes gives (or fails as it does).
void RawDecoder::RowsAsGetFrameGivesThem(const std::vector<uint8_t>& format) {
  auto rowsDecoder = FrameDecoder::Open(movie_.info, format, *source_);
  auto reference = FrameDecoder::Open(movie_.info, format, *source_);
  ASSERT_TRUE(rowsDecoder.ok() && reference.ok());
  size_t table = GetParam().colourTable;
  // One buffer serves all the frames, so each call has to cope with what the call before left in
  // it.
  std::vector<uint8_t> buffer;
  for (int64_t n : {2, 3, 0, 9, 4, 4}) {
    PixelRows rows;
    YuvPicture planes;
    Status planesStatus;
    Status s = (*rowsDecoder)->DecodeRows(n, buffer, rows, &planes, &planesStatus);
    ASSERT_TRUE(s.ok()) << "frame " << n << ": " << s.message();
    auto frame = (*reference)->GetFrame(n);
    ASSERT_TRUE(frame.ok()) << frame.message();
    std::vector<uint8_t> pixels(frame->begin() + 40 + long(table), frame->end());
    ASSERT_EQ(rows.rowBytes, RowBytes());
    ASSERT_EQ(rows.height, 50);
    std::vector<uint8_t> got;
    // Rows are collected one at a time through Row(y), so the comparison does not depend on how
    // they lie in memory.
    for (int y = 0; y < rows.height; ++y)
      got.insert(got.end(), rows.Row(y), rows.Row(y) + RowBytes());
    EXPECT_EQ(got, pixels) << "frame " << n;
    YuvPicture copied;
    Status copiedStatus = (*reference)->CopyPlanes(n, copied);
    // The planes have a status of their own: the rows can succeed where no planes are to be had.
    // Both ways must then fail with the same message, and there are no planes left to compare.
    ASSERT_EQ(planesStatus.ok(), copiedStatus.ok()) << planesStatus.message();
    EXPECT_EQ(planesStatus.message(), copiedStatus.message());
    if (!copiedStatus.ok()) continue;
    ASSERT_TRUE(copied.width() == planes.width() && copied.height() == planes.height());
    // Each plane row is compared over its visible width only, because the two pictures may have
    // different strides and the bytes beyond the width carry no picture.
    for (int p = 0; p < 3; ++p)
      for (int y = 0; y < copied.PlaneHeight(p); ++y)
        ASSERT_EQ(0, std::memcmp(copied.Data(p) + size_t(y) * size_t(copied.Stride(p)),
                                 planes.Data(p) + size_t(y) * size_t(planes.Stride(p)),
                                 size_t(copied.PlaneWidth(p))))
            << "frame " << n << " plane " << p << " row " << y;
  }
}

void RawDecoder::SameAsFfmpeg() {
  const RawCase& c = GetParam();
  std::string raw = dir_.File("raw.out");
  Ffmpeg("-i " + Quote(path_) + " -f rawvideo -pix_fmt " + c.pixelFormat + " " + Quote(raw));
  std::vector<uint8_t> all = test::ReadFileBytes(raw);
  // ffmpeg follows palette indices with the palette, which we do not compare.
  size_t pictureBytes = size_t(66) * 50 * size_t(c.bitCount / 8);
  // This output has no row padding. For pal8 a frame is 66 * 50 = 3300 bytes plus 1024 of palette,
  // so frame 5 starts at 5 * 4324 = 21620; for bgr24 it is 9900 bytes.
  size_t frameBytes = pictureBytes + (c.colourTable > 0 ? 1024 : 0);
  auto decoder = FrameDecoder::Open(movie_.info, movie_.format, *source_);
  ASSERT_TRUE(decoder.ok()) << decoder.message();
  for (int64_t n : {0, 5}) {
    auto frame = (*decoder)->GetFrame(n);
    ASSERT_TRUE(frame.ok()) << frame.message();
    // The span below does no bounds check, so the output must reach the end of frame n first.
    ASSERT_GE(all.size(), size_t(n + 1) * frameBytes);
    std::span<const uint8_t> topDown(all.data() + size_t(n) * frameBytes, pictureBytes);
    std::vector<uint8_t> expected = test::ToDibRows(topDown, 66, 50, c.bitCount / 8);
    std::span<const uint8_t> pixels = test::DibPixels(*frame).subspan(c.colourTable);
    // Given both ends, std::equal also fails when the lengths differ.
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), pixels.begin(), pixels.end()))
        << "frame " << n;
  }
}

void RawDecoder::ShortFrame() {
  // A single missing byte must be enough for a refusal: for pal8, 3399 bytes where 3400 are
  // needed.
  source_->frame(2).resize(RowBytes() * 50 - 1);
  auto decoder = FrameDecoder::Open(movie_.info, movie_.format, *source_);
  ASSERT_TRUE(decoder.ok()) << decoder.message();
  auto bad = (*decoder)->GetFrame(2);
  ASSERT_FALSE(bad.ok());
  EXPECT_NE(bad.message().find("frame 2"), std::string::npos) << bad.message();
  EXPECT_NE(bad.message().find(std::to_string(RowBytes() * 50)), std::string::npos)
      << bad.message();
  // One bad frame must not spoil the decoder: the next one still decodes on the same object.
  auto next = (*decoder)->GetFrame(3);
  ASSERT_TRUE(next.ok()) << next.message();
  auto rowsDecoder = FrameDecoder::Open(movie_.info, movie_.format, *source_);
  ASSERT_TRUE(rowsDecoder.ok());
  std::vector<uint8_t> buffer;
  PixelRows rows;
  // The null pointers ask for rows without planes. The failure has to read the same as the one
  // from GetFrame.
  Status badRows = (*rowsDecoder)->DecodeRows(2, buffer, rows, nullptr, nullptr);
  EXPECT_EQ(badRows.message(), bad.message());
}

void RawDecoder::DroppedFrame() {
  source_->frame(3).clear();
  source_->frame(4).clear();
  auto decoder = FrameDecoder::Open(movie_.info, movie_.format, *source_);
  ASSERT_TRUE(decoder.ok()) << decoder.message();
  size_t table = GetParam().colourTable;
  auto rowsDecoder = FrameDecoder::Open(movie_.info, movie_.format, *source_);
  ASSERT_TRUE(rowsDecoder.ok());
  std::vector<uint8_t> buffer;
  // Frames 3 and 4 are empty, so both show frame 2. Asking for 4 first makes a new decoder go back
  // to 2 with no picture at hand. Asking for 4 again after 5 checks that it returns to frame 2 and
  // does not repeat the picture it gave last.
  for (int64_t n : {4, 3, 2, 5, 4}) {
    int64_t picture = n == 3 || n == 4 ? 2 : n;
    auto frame = (*decoder)->GetFrame(n);
    ASSERT_TRUE(frame.ok()) << frame.message();
    std::vector<uint8_t> pixels(frame->begin() + 40 + long(table), frame->end());
    EXPECT_EQ(pixels, Flipped(Stored(picture))) << "frame " << n;
    PixelRows rows;
    ASSERT_TRUE((*rowsDecoder)->DecodeRows(n, buffer, rows, nullptr, nullptr).ok());
    std::vector<uint8_t> got;
    for (int y = 0; y < rows.height; ++y)
      got.insert(got.end(), rows.Row(y), rows.Row(y) + RowBytes());
    EXPECT_EQ(got, pixels) << "rows of frame " << n;
  }
}

// Two tests per movie keep the ffmpeg runs few.
TEST_P(RawDecoder, FramesComeOutInTheirOwnFormat) {
  {
    // A failed ASSERT leaves only the part it is in, so the later parts still run, and the trace
    // tells which one failed. None of these parts edits source_, so they can share it.
    SCOPED_TRACE("top-down, as ffmpeg writes them");
    TopDownFrames();
  }
  {
    SCOPED_TRACE("bottom-up");
    BottomUpFrames();
  }
  {
    SCOPED_TRACE("as ffmpeg decodes them");
    SameAsFfmpeg();
  }
  {
    SCOPED_TRACE("rows where they were read, top-down");
    RowsAsGetFrameGivesThem(movie_.format);
  }
  {
    SCOPED_TRACE("rows where they were read, bottom-up");
    std::vector<uint8_t> format = movie_.format;
    int32_t height = 50;
    std::memcpy(&format[8], &height, 4);
    RowsAsGetFrameGivesThem(format);
  }
}

// Each part edits the frames, so each gets them fresh.
TEST_P(RawDecoder, FaultyFrames) {
  {
    SCOPED_TRACE("short frame");
    ShortFrame();
  }
  // ShortFrame has cut frame 2, the very picture DroppedFrame expects in place of frames 3 and 4.
  source_ = std::make_unique<test::MemoryFrameSource>(movie_);
  {
    SCOPED_TRACE("dropped frames");
    DroppedFrame();
  }
}

INSTANTIATE_TEST_SUITE_P(Depths, RawDecoder,
                         ::testing::Values(RawCase{"pal8", 8, 1024}, RawCase{"rgb555le", 16, 0},
                                           RawCase{"bgr24", 24, 0}, RawCase{"bgra", 32, 0}),
                         [](const ::testing::TestParamInfo<RawCase>& info) {
                           // The pixel format becomes the end of the test's name. GoogleTest
                           // accepts only letters, digits and underscores there, so a format added
                           // to the list must keep to these.
                           return std::string(info.param.pixelFormat);
                         });

// Hand-made frames, for what ffmpeg does not write.
struct Synthetic {
  // `format` holds this header in its stored form, followed by the masks or colour table, if there
  // are any.
  BitmapInfoHeader header;
  std::vector<uint8_t> format;
  test::MemoryFrameSource source;
};

Synthetic MakeSynthetic(int32_t width, int32_t height, uint16_t bits, uint32_t compression,
                        std::vector<uint8_t> afterHeader) {
  Synthetic s;
  s.header.width = width;
  s.header.height = height;
  s.header.bitCount = bits;
  s.header.compression = compression;
  AppendBitmapInfoHeader(s.format, s.header);
  s.format.insert(s.format.end(), afterHeader.begin(), afterHeader.end());
  // A negative height counts by its size. Ten pixels at 16 bits and 6 rows give 20 * 6 = 120
  // bytes.
  size_t bytes = size_t(DibRowBytes(width, bits)) * size_t(height < 0 ? -height : height);
  for (int i = 0; i < 3; ++i) {
    std::vector<uint8_t> frame(bytes);
    // The pattern repeats only after 256 bytes, and each frame starts 13 higher than the one
    // before: frame 0 begins 0, 7, 14 and frame 1 begins 13, 20, 27. Misplaced rows or the wrong
    // frame therefore show up.
    for (size_t j = 0; j < bytes; ++j) frame[j] = uint8_t(j * 7 + size_t(i) * 13);
    s.source.Add(frame, true);
  }
  return s;
}

TEST(RawDecoderFormats, BitfieldsKeepTheirMasks) {
  std::vector<uint8_t> masks = {0x00, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0};
  Synthetic s = MakeSynthetic(10, 6, 16, kBiBitfields, masks);
  auto decoder = FrameDecoder::Open(AviStreamInfo{}, s.format, s.source);
  ASSERT_TRUE(decoder.ok()) << decoder.message();
  EXPECT_EQ((*decoder)->OutputHeader().compression, kBiBitfields);
  auto frame = (*decoder)->GetFrame(1);
  ASSERT_TRUE(frame.ok()) << frame.message();
  // The three masks of four bytes each stand where a colour table would, so the pixels start at
  // byte 52.
  EXPECT_EQ(std::vector<uint8_t>(frame->begin() + 40, frame->begin() + 52), masks);
  EXPECT_EQ(std::vector<uint8_t>(frame->begin() + 52, frame->end()), s.source.frame(1));
}

TEST(RawDecoderFormats, ShortColourTableIsPaddedWithZeros) {
  // Two entries of four bytes each, where 8-bit pixels can refer to 256. The output table is
  // filled up to 1024 bytes, and clrUsed gives the full count.
  std::vector<uint8_t> table = {1, 2, 3, 0, 4, 5, 6, 0};
  Synthetic s = MakeSynthetic(8, 4, 8, kBiRgb, table);
  auto decoder = FrameDecoder::Open(AviStreamInfo{}, s.format, s.source);
  ASSERT_TRUE(decoder.ok()) << decoder.message();
  EXPECT_EQ((*decoder)->OutputHeader().clrUsed, 256u);
  auto frame = (*decoder)->GetFrame(0);
  ASSERT_TRUE(frame.ok()) << frame.message();
  // Eight pixels at 8 bits need no padding, so the pixels take 8 * 4 = 32 bytes.
  ASSERT_EQ(frame->size(), 40u + 1024 + 32);
  std::vector<uint8_t> expected(1024, 0);
  std::copy(table.begin(), table.end(), expected.begin());
  EXPECT_EQ(std::vector<uint8_t>(frame->begin() + 40, frame->begin() + 40 + 1024), expected);
}

TEST(RawDecoderFormats, UnusableFormatsAreRefused) {
  struct Case {
    const char* what;
    uint16_t bits;
    uint32_t compression;
    // The number of zero bytes after the header. The 24-bit case has all 12 bytes of masks, so its
    // depth alone is refused; the last case has a usable depth but only 4 of the 12 bytes.
    size_t extra;
    const char* message;
  };
  for (Case c : {Case{"12-bit", 12, kBiRgb, 0, "12-bit"}, Case{"0-bit", 0, kBiRgb, 0, "0-bit"},
                 Case{"24-bit bitfields", 24, kBiBitfields, 12, "24-bit"},
                 Case{"bitfields without masks", 16, kBiBitfields, 4, "colour masks"}}) {
    Synthetic s = MakeSynthetic(8, 4, c.bits, c.compression, std::vector<uint8_t>(c.extra));
    auto decoder = FrameDecoder::Open(AviStreamInfo{}, s.format, s.source);
    // The refusal has to come from Open itself, before a frame is asked for.
    ASSERT_FALSE(decoder.ok()) << c.what;
    EXPECT_NE(decoder.message().find(c.message), std::string::npos) << decoder.message();
  }
}

}  // namespace
}  // namespace zembrel
