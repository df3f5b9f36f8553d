// The sums over pictures converted band by band equal the sums over the same
// pictures converted whole, whatever the pictures' shapes: the measuring run's
// values may not depend on how the comparing thread got its rows.

#include "oracle/picture_differences.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "codec/frame_decoder.h"
#include "codec/lent_picture.h"
#include "oracle/byte_differences.h"
#include "support/codec_support.h"

namespace zembrel {
namespace {

using test::Ffmpeg;
using test::Quote;

// One ffmpeg-made movie and a decoder over it.
struct Movie {
  test::ProbedMovie probed;
  std::unique_ptr<test::ProbedFrameSource> source;
  std::unique_ptr<FrameDecoder> decoder;
};

std::unique_ptr<Movie> MakeMovie(test::TempDir& dir, const std::string& name, int width, int height,
                                 const std::string& encode) {
  std::string path = dir.File(name + ".avi");
  Ffmpeg("-f lavfi -i testsrc2=size=" + std::to_string(width) + "x" + std::to_string(height) +
         ":rate=25 -frames:v 6 " + encode + " " + Quote(path));
  auto movie = std::make_unique<Movie>();
  movie->probed = test::ProbeMovie(path);
  movie->source = std::make_unique<test::ProbedFrameSource>(movie->probed);
  auto decoder = FrameDecoder::Open(movie->probed.info, movie->probed.format, *movie->source);
  EXPECT_TRUE(decoder.ok()) << decoder.message();
  if (decoder.ok()) movie->decoder = std::move(*decoder);
  return movie;
}

// A frame's rows, converted whole, and the same frame lent by its decoder.
struct Frame {
  std::vector<uint8_t> buffer, lentBuffer;
  PixelRows rows, unused;
  LentPicture lent;
};

void DecodeBothWays(Movie& movie, int n, Frame& frame) {
  ASSERT_TRUE(movie.decoder->DecodeRows(n, frame.buffer, frame.rows, nullptr, nullptr).ok());
  ASSERT_TRUE(
      movie.decoder->DecodeLent(n, frame.lent, frame.lentBuffer, frame.unused, nullptr, nullptr)
          .ok());
  ASSERT_FALSE(frame.lent.empty()) << "the decoder lent no picture";
}

struct ShapeCase {
  const char* name;
  int lowWidth, lowHeight;    // FAST, LOW and ORIGINAL are as wide and high
  int fastWidth, fastHeight;  // unless these say otherwise
  const char* lowEncode;
  const char* fastEncode;
};

class BandedSums : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(BandedSums, EqualTheWholePictures) {
  const ShapeCase& c = GetParam();
  test::TempDir dir;
  auto original =
      MakeMovie(dir, "original", c.lowWidth, c.lowHeight, "-c:v rawvideo -pix_fmt bgr24");
  auto low = MakeMovie(dir, "low", c.lowWidth, c.lowHeight, c.lowEncode);
  auto fast = MakeMovie(dir, "fast", c.fastWidth, c.fastHeight, c.fastEncode);
  ASSERT_TRUE(original->decoder && low->decoder && fast->decoder);
  PictureDifferences differences;
  for (int n = 0; n < 6; ++n) {
    SCOPED_TRACE("frame " + std::to_string(n));
    Frame o, l, f;
    ASSERT_TRUE(original->decoder->DecodeRows(n, o.buffer, o.rows, nullptr, nullptr).ok());
    DecodeBothWays(*low, n, l);
    DecodeBothWays(*fast, n, f);
    size_t rowBytes = o.rows.rowBytes;
    size_t pixels = size_t(c.lowWidth) * size_t(c.lowHeight) * 3;
    // The bitmap's own bytes, the pixels without the padding (what the run
    // compares: the top rows count in part), part of a row, and beyond.
    for (size_t size : {rowBytes * size_t(o.rows.height), pixels, rowBytes * 3 + 5,
                        rowBytes * size_t(o.rows.height) + 999}) {
      SCOPED_TRACE("size " + std::to_string(size));
      ByteDifferenceSums whole = SumRowDifferences(&l.rows, &f.rows, &o.rows, size);
      std::string failure;
      ByteDifferenceSums both =
          differences.Sum({nullptr, &l.lent}, {nullptr, &f.lent}, &o.rows, size, &failure);
      EXPECT_EQ(both.low, whole.low);
      EXPECT_EQ(both.fast, whole.fast);
      EXPECT_EQ(failure, "");
      ByteDifferenceSums mixed =
          differences.Sum({&l.rows, nullptr}, {nullptr, &f.lent}, &o.rows, size, &failure);
      EXPECT_EQ(mixed.low, whole.low);
      EXPECT_EQ(mixed.fast, whole.fast);
      ByteDifferenceSums alone = differences.Sum({nullptr, &l.lent}, {}, &o.rows, size, &failure);
      EXPECT_EQ(alone.low, SumRowDifferences(&l.rows, nullptr, &o.rows, size).low);
      EXPECT_EQ(alone.fast, 0);
      EXPECT_NE(whole.low, 0) << "the encodings differ from the original";
    }
  }
}

// 66 pixels need 2 bytes of padding a row; 36 rows are two bands and a bit.
// A FAST of another height pairs rows from the bottom; one of another width
// pairs bytes across rows.
INSTANTIATE_TEST_SUITE_P(
    Shapes, BandedSums,
    ::testing::Values(ShapeCase{"same", 64, 48, 64, 48, "-c:v msmpeg4 -vtag DIV3 -q:v 8",
                                "-c:v msmpeg4 -vtag DIV3 -q:v 2"},
                      ShapeCase{"padded", 66, 36, 66, 36, "-c:v msmpeg4 -vtag DIV3 -q:v 8",
                                "-c:v mjpeg -vtag MJPG -pix_fmt yuvj422p"},
                      ShapeCase{"fast_lower", 64, 48, 64, 30, "-c:v msmpeg4 -vtag DIV3 -q:v 8",
                                "-c:v mpeg4 -vtag XVID"},
                      ShapeCase{"fast_narrower", 66, 36, 64, 38, "-c:v msmpeg4 -vtag DIV3 -q:v 8",
                                "-c:v mpeg4 -vtag XVID"}),
    [](const ::testing::TestParamInfo<ShapeCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zembrel
