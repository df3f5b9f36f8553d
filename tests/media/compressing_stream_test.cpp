// CompressingStream into a real file: the target's header and format come from
// the codec, frames come out one sample each with the key marks asked for, and
// every failure names the codec.

#include "media/compressing_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "avi/fourcc.h"
#include "media/cavi_file.h"
#include "support/test_support.h"

namespace zembrel {
namespace {

using test::ProbePackets;
using test::TempDir;

constexpr int kWidth = 64;
constexpr int kHeight = 48;

// The header that the target stream, the format bytes and the frame size are all derived from, so
// a change of size here reaches every test in the fixture.
BitmapInfoHeader InputHeader() {
  BitmapInfoHeader h;
  h.width = kWidth;
  h.height = kHeight;
  h.bitCount = 24;
  // Rows are 64 * 3 = 192 bytes, already a multiple of four, so a frame is 192 * 48 = 9216 bytes
  // without padding.
  h.sizeImage = DibRowBytes(kWidth, 24) * kHeight;
  return h;
}

std::vector<uint8_t> InputFormat() {
  std::vector<uint8_t> format;
  AppendBitmapInfoHeader(format, InputHeader());
  return format;
}

// A square that moves by a pixel a frame over a gradient.
std::vector<uint8_t> Frame(int n) {
  std::vector<uint8_t> pixels(InputHeader().sizeImage);
  size_t row = DibRowBytes(kWidth, 24);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      // The left edge wraps with n, but the square itself is cut at the right border: at n = 60
      // only columns 60 to 63 are lit. The 30 frames written below stay clear of that.
      bool square = x >= n % kWidth && x < n % kWidth + 8 && y >= 10 && y < 18;
      uint8_t* p = &pixels[size_t(y) * row + size_t(x) * 3];
      // The gradients stay within a byte: at most 63 * 4 = 252, 47 * 5 = 235 and (63 + 47) * 2 =
      // 220.
      p[0] = square ? 255 : uint8_t(x * 4);
      p[1] = square ? 255 : uint8_t(y * 5);
      p[2] = square ? 0 : uint8_t((x + y) * 2);
    }
  }
  return pixels;
}

// A parse error is recorded without ending the test; the caller then goes on with default options.
CompressionOptions Options(const std::string& text) {
  Result<CompressionOptions> options = ParseCompressionOptions(text);
  EXPECT_TRUE(options) << options.message();
  return options ? *options : CompressionOptions{};
}

class CompressingStreamTest : public ::testing::Test {
 protected:
  CompressingStreamTest() {
    EXPECT_TRUE(file.Create(path));
    int number = file.AddStream(file.CreateVideoStream(InputHeader(), 25));
    target = file.GetStream(number);
    EXPECT_NE(target, nullptr);
  }

  // The order matters: path is built from dir, and destruction runs backwards, so file goes before
  // the directory that holds it.
  TempDir dir;
  std::string path = dir.File("out.avi");
  CAVIFile file;
  CAVIStream* target = nullptr;
};

TEST_F(CompressingStreamTest, TargetTakesTheCodecsHeaderAndFormat) {
  CompressingStream stream(*target, Options("msmpeg4:fourcc=DIV3:quality=4"), 25);
  ASSERT_TRUE(stream.SetFormat(InputFormat()));
  EXPECT_EQ(target->GetHeader().fccHandler, MakeFourCC("DIV3"));
  EXPECT_EQ(target->GetHeader().rate, 25u);
  // The format is parsed back from the bytes stored in the target, so this checks what SetFormat
  // put there and not the input format.
  Result<BitmapInfoHeader> format = ParseBitmapInfoHeader(target->GetFormat());
  ASSERT_TRUE(format);
  EXPECT_EQ(format->compression, MakeFourCC("DIV3"));
  EXPECT_EQ(format->width, kWidth);
  EXPECT_EQ(format->height, kHeight);
}

TEST_F(CompressingStreamTest, OneSamplePerFrameWithTheKeyMarksAskedFor) {
  CompressingStream stream(*target, Options("msmpeg4:fourcc=DIV3:quality=4"), 25);
  ASSERT_TRUE(stream.SetFormat(InputFormat()));
  // Covers the first and last frames and two adjacent keys, 10 and 11. Both loops use the same
  // list, so a key frame that nobody asked for fails as well as a missing one.
  const std::vector<int> keys = {0, 10, 11, 29};
  for (int i = 0; i < 30; ++i) {
    bool key = std::find(keys.begin(), keys.end(), i) != keys.end();
    ASSERT_TRUE(stream.Write(Frame(i), key ? 0x10 : 0)) << i;
  }
  EXPECT_EQ(target->GetLength(), 30);
  // The probes below read the file from disk, so it has to be closed first.
  ASSERT_TRUE(file.Close());

  std::vector<test::ProbePacket> packets = ProbePackets(path, 0);
  ASSERT_EQ(packets.size(), 30u);
  for (int i = 0; i < 30; ++i) {
    bool key = std::find(keys.begin(), keys.end(), i) != keys.end();
    EXPECT_EQ(packets[size_t(i)].key, key) << i;
  }
  EXPECT_EQ(test::ProbeStreamField(path, 0, "codec_tag_string"), "DIV3");
  EXPECT_EQ(test::DecodeErrors(path), "");
}

TEST_F(CompressingStreamTest, FailuresNameTheCodec) {
  struct Case {
    const char* name;
    std::string encoder;
    std::vector<uint8_t> format;
    size_t pixels;  // bytes handed to Write after a successful SetFormat
  };
  std::vector<uint8_t> shortFormat = InputFormat();
  // A BITMAPINFOHEADER takes 40 bytes; 20 cut it in half.
  shortFormat.resize(20);
  const Case cases[] = {
      {"unknown codec", "nosuchcodec", InputFormat(), 0},
      {"format shorter than a bitmap header", "msmpeg4", shortFormat, 0},
      {"frame shorter than the format says", "msmpeg4", InputFormat(), 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The options are parsed with a known codec and the encoder is replaced afterwards, so the
    // unknown name first meets the stream and not the parser.
    CompressionOptions options = Options("msmpeg4:fourcc=DIV3");
    options.encoder = c.encoder;
    CompressingStream stream(*target, options, 25);
    Status status = stream.SetFormat(c.format);
    // Write runs only after a successful SetFormat, so status keeps the first failure. The last
    // case hands over 100 of the 9216 bytes a frame needs.
    if (status) status = stream.Write(std::vector<uint8_t>(c.pixels), 0x10);
    ASSERT_FALSE(status);
    EXPECT_NE(status.message().find(c.encoder), std::string::npos) << status.message();
  }
  // All cases share one target, so a single check after the loop shows that none of them left a
  // sample behind.
  EXPECT_EQ(target->GetLength(), 0);
}

TEST_F(CompressingStreamTest, WriteBeforeTheFormatIsRefused) {
  CompressingStream stream(*target, Options("msmpeg4:fourcc=DIV3"), 25);
  Status status = stream.Write(Frame(0), 0x10);
  ASSERT_FALSE(status);
  EXPECT_NE(status.message().find("msmpeg4"), std::string::npos) << status.message();
}

}  // namespace
}  // namespace zembrel
