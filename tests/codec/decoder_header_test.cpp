// Headers that do not fit the data: clear errors at Open or at the frame,
// never a crash or an allocation sized by a header field.

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "avi/fourcc.h"
#include "codec/frame_decoder.h"
#include "support/codec_support.h"

namespace zembrel {
namespace {

using test::Ffmpeg;
using test::Quote;

// Opens FrameDecoder on headers that disagree with the frame data and looks for a message naming
// the trouble, for pictures of the header's size, or just for calls that return. Two helpers
// supply synthetic input: a bare header as the format, and a source with a single meaningless
// frame. The refusal tests need nothing more, while the last three have ffmpeg write a short movie
// and alter the format probed from it before Open. Their decoders, opened in a loop, read from one
// source, which is declared outside the loop and so outlives them.
std::vector<uint8_t> Format(int32_t width, int32_t height, uint16_t bits, uint32_t compression) {
  BitmapInfoHeader h;
  h.width = width;
  h.height = height;
  h.bitCount = bits;
  h.compression = compression;
  std::vector<uint8_t> format;
  AppendBitmapInfoHeader(format, h);
  return format;
}

// The frame is flagged as a key frame, so decoding could start at it; the tests here depend on its
// length, not on its bytes.
test::MemoryFrameSource OneFrame(size_t bytes) {
  test::MemoryFrameSource source;
  source.Add(std::vector<uint8_t>(bytes, 0x55), true);
  return source;
}

TEST(DecoderHeader, UnknownFourCCNamesItAndTheHandler) {
  test::MemoryFrameSource source = OneFrame(100);
  AviStreamInfo info;
  info.fccHandler = TextToFourCC("EFGH");
  auto decoder = FrameDecoder::Open(info, Format(64, 48, 24, TextToFourCC("ABCD")), source);
  ASSERT_FALSE(decoder.ok());
  EXPECT_NE(decoder.message().find("'ABCD'"), std::string::npos) << decoder.message();
  EXPECT_NE(decoder.message().find("'EFGH'"), std::string::npos) << decoder.message();
}

TEST(DecoderHeader, ShortFormatIsRefused) {
  test::MemoryFrameSource source = OneFrame(100);
  std::vector<uint8_t> format = Format(64, 48, 24, kBiRgb);
  // One byte less than a full 40-byte BITMAPINFOHEADER, the smallest cut that has to be noticed.
  format.resize(39);
  auto decoder = FrameDecoder::Open(AviStreamInfo{}, format, source);
  ASSERT_FALSE(decoder.ok());
  EXPECT_NE(decoder.message().find("39 bytes"), std::string::npos) << decoder.message();
}

TEST(DecoderHeader, AbsurdFrameSizesAreRefused) {
  struct Size {
    int32_t width;
    int32_t height;
  };
  for (uint32_t compression : {kBiRgb, TextToFourCC("DIV3"), TextToFourCC("XVID")}) {
    // 16385 is tried on either side, once as a top-down (negative) height. 16384x16384 is refused
    // for its 268,435,456 pixels together, even if one such side alone would pass. INT_MIN has no
    // positive counterpart in an int, so a plain negation of the height would overflow.
    for (Size s : {Size{100000, 100000}, Size{-64, 48}, Size{0, 48}, Size{64, 0}, Size{16385, 16},
                   Size{16, -16385}, Size{16384, 16384}, Size{64, INT_MIN}, Size{INT_MAX, 1}}) {
      test::MemoryFrameSource source = OneFrame(100);
      auto decoder =
          FrameDecoder::Open(AviStreamInfo{}, Format(s.width, s.height, 24, compression), source);
      ASSERT_FALSE(decoder.ok()) << s.width << "x" << s.height;
      // The size is reported as the header gave it, sign included: "frame size 64x-2147483648" for
      // the INT_MIN case.
      EXPECT_NE(decoder.message().find("frame size " + std::to_string(s.width) + "x" +
                                       std::to_string(s.height)),
                std::string::npos)
          << decoder.message();
    }
  }
}

TEST(DecoderHeader, UncompressedHeaderBiggerThanItsFramesFailsPerFrame) {
  test::MemoryFrameSource source = OneFrame(100);
  // 8000 x 8000 x 4 bytes is 256,000,000 per frame, a size Open accepts; the mismatch shows only
  // when GetFrame meets the 100 bytes stored.
  auto decoder = FrameDecoder::Open(AviStreamInfo{}, Format(8000, 8000, 32, kBiRgb), source);
  ASSERT_TRUE(decoder.ok()) << decoder.message();
  auto frame = (*decoder)->GetFrame(0);
  ASSERT_FALSE(frame.ok());
  EXPECT_NE(frame.message().find("frame 0 has 100 bytes"), std::string::npos) << frame.message();
}

// The header says one size, the stream another: pictures come out at the
// header's size.
TEST(DecoderHeader, StreamSizeDifferentFromTheHeaderIsScaled) {
  test::TempDir dir;
  std::string path = dir.File("xvid.avi");
  Ffmpeg("-f lavfi -i testsrc=size=64x48:rate=25 -t 0.4 -c:v mpeg4 -vtag XVID " + Quote(path));
  test::ProbedMovie movie = test::ProbeMovie(path);
  test::MemoryFrameSource source(movie);
  for (int32_t width : {32, 128}) {
    std::vector<uint8_t> format = movie.format;
    int32_t height = width / 2;
    // In a BITMAPINFOHEADER the width is at byte 4 and the height at byte 8. The rest of the
    // format, with whatever codec data follows the header, stays as ffmpeg wrote it.
    std::memcpy(&format[4], &width, 4);
    std::memcpy(&format[8], &height, 4);
    auto decoder = FrameDecoder::Open(movie.info, format, source);
    ASSERT_TRUE(decoder.ok()) << decoder.message();
    auto frame = (*decoder)->GetFrame(3);
    ASSERT_TRUE(frame.ok()) << frame.message();
    // For 32x16 this is 40 + 96 * 16 = 1576 bytes, for 128x64 it is 40 + 384 * 64 = 24616, though
    // the stream itself is 64x48.
    EXPECT_EQ(frame->size(), 40 + DibRowBytes(width, 24) * uint32_t(height));
  }
}

// DIV3 streams carry no size of their own; a lying header decodes to garbage
// or fails, but safely.
TEST(DecoderHeader, LyingSizeForAStreamWithoutItsOwnIsSafe) {
  test::TempDir dir;
  std::string path = dir.File("div3.avi");
  Ffmpeg("-f lavfi -i testsrc=size=64x48:rate=25 -t 0.4 -c:v msmpeg4 -vtag DIV3 " + Quote(path));
  test::ProbedMovie movie = test::ProbeMovie(path);
  test::MemoryFrameSource source(movie);
  for (int32_t width : {16, 2048}) {
    std::vector<uint8_t> format = movie.format;
    std::memcpy(&format[4], &width, 4);
    std::memcpy(&format[8], &width, 4);
    auto decoder = FrameDecoder::Open(movie.info, format, source);
    // Refusing the header is as good an outcome as decoding with it, so the test goes on to the
    // next size.
    if (!decoder.ok()) continue;
    for (int64_t n = 0; n < source.FrameCount(); ++n) {
      auto frame = (*decoder)->GetFrame(n);
      if (frame.ok()) {
        // A frame that does decode must still fill the claimed square: for 2048 that is 40 + 6144
        // * 2048 = 12,582,952 bytes.
        EXPECT_EQ(frame->size(), 40 + DibRowBytes(width, 24) * uint32_t(width));
      }
    }
  }
}

TEST(DecoderHeader, GarbageCodecDataIsSafe) {
  test::TempDir dir;
  std::string path = dir.File("xvid.avi");
  Ffmpeg("-f lavfi -i testsrc=size=64x48:rate=25 -t 0.4 -c:v mpeg4 -vtag XVID " + Quote(path));
  test::ProbedMovie movie = test::ProbeMovie(path);
  test::MemoryFrameSource source(movie);
  for (size_t extra : {1, 7, 64, 4096}) {
    std::vector<uint8_t> format = movie.format;
    // The bytes run 1, 38, 75 and so on, wrapping at 256; as 37 is odd, all 256 values occur
    // before the pattern repeats. The header before them is left unchanged.
    for (size_t i = 0; i < extra; ++i) format.push_back(uint8_t(i * 37 + 1));
    auto decoder = FrameDecoder::Open(movie.info, format, source);
    if (!decoder.ok()) continue;
    // Results are dropped on purpose: success and failure both pass, and only a crash or a hang
    // would fail the test.
    for (int64_t n = 0; n < source.FrameCount(); ++n) (void)(*decoder)->GetFrame(n);
  }
}

}  // namespace
}  // namespace zembrel
