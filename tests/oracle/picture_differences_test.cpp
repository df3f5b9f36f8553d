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

// A frame's rows, converted whole, and the same frame lent by its decoder
// (none for a decoder that lends nothing, as the uncompressed one).
struct Frame {
  std::vector<uint8_t> buffer, lentBuffer;
  PixelRows rows, unused;
  LentPicture lent;
  ComparedPicture Rows() const { return {&rows, nullptr}; }
  ComparedPicture Lent() const { return lent.empty() ? Rows() : ComparedPicture{nullptr, &lent}; }
};

void DecodeBothWays(Movie& movie, int n, Frame& frame) {
  ASSERT_TRUE(movie.decoder->DecodeRows(n, frame.buffer, frame.rows, nullptr, nullptr).ok());
  ASSERT_TRUE(
      movie.decoder->DecodeLent(n, frame.lent, frame.lentBuffer, frame.unused, nullptr, nullptr)
          .ok());
}

struct Shape {
  int width, height;
  const char* encode;
};

struct ShapeCase {
  const char* name;
  Shape original, low, fast;
};

class BandedSums : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(BandedSums, EqualTheWholePictures) {
  const ShapeCase& c = GetParam();
  test::TempDir dir;
  auto make = [&](const char* name, const Shape& shape) {
    return MakeMovie(dir, name, shape.width, shape.height, shape.encode);
  };
  auto original = make("original", c.original);
  auto low = make("low", c.low);
  auto fast = make("fast", c.fast);
  ASSERT_TRUE(original->decoder && low->decoder && fast->decoder);
  PictureDifferences differences;
  for (int n = 0; n < 6; ++n) {
    SCOPED_TRACE("frame " + std::to_string(n));
    Frame o, l, f;
    DecodeBothWays(*original, n, o);
    DecodeBothWays(*low, n, l);
    DecodeBothWays(*fast, n, f);
    ASSERT_FALSE(l.lent.empty()) << "LOW's decoder lent no picture";
    size_t rowBytes = o.rows.rowBytes;
    size_t pixels = size_t(c.original.width) * size_t(c.original.height) * 3;
    // The bitmap's own bytes, the pixels without the padding (what the run
    // compares: the top rows count in part), part of a row, and beyond.
    for (size_t size : {rowBytes * size_t(o.rows.height), pixels, rowBytes * 3 + 5,
                        rowBytes * size_t(o.rows.height) + 999}) {
      SCOPED_TRACE("size " + std::to_string(size));
      ByteDifferenceSums whole = SumRowDifferences(&l.rows, &f.rows, &o.rows, size);
      EXPECT_NE(whole.low, 0) << "the encodings differ from the original";
      struct Way {
        const char* name;
        ComparedPicture low, fast, original;
        ByteDifferenceSums expected;
      };
      // Without FAST, its height no longer limits the rows compared.
      ByteDifferenceSums lowAlone{SumRowDifferences(&l.rows, nullptr, &o.rows, size).low, 0};
      for (const Way& way : {Way{"all lent", l.Lent(), f.Lent(), o.Lent(), whole},
                             Way{"original at hand", l.Lent(), f.Lent(), o.Rows(), whole},
                             Way{"LOW at hand", l.Rows(), f.Lent(), o.Lent(), whole},
                             Way{"no FAST", l.Lent(), {}, o.Lent(), lowAlone},
                             Way{"no original", l.Lent(), f.Lent(), {}, {}}}) {
        SCOPED_TRACE(way.name);
        std::string failure;
        ByteDifferenceSums sums = differences.Sum(way.low, way.fast, way.original, size, &failure);
        EXPECT_EQ(sums.low, way.expected.low);
        EXPECT_EQ(sums.fast, way.expected.fast);
        EXPECT_EQ(failure, "");
      }
    }
  }
}

// 66 pixels need 2 bytes of padding a row; 36 rows are two bands and a bit.
// Pictures of other heights pair rows from the bottom; one of another width
// pairs bytes across rows.
constexpr char kRaw[] = "-c:v rawvideo -pix_fmt bgr24";
constexpr char kDiv3[] = "-c:v msmpeg4 -vtag DIV3 -q:v 8";
constexpr char kDiv3Fine[] = "-c:v msmpeg4 -vtag DIV3 -q:v 2";
constexpr char kXvid[] = "-c:v mpeg4 -vtag XVID";
constexpr char kMjpeg422[] = "-c:v mjpeg -vtag MJPG -pix_fmt yuvj422p";
INSTANTIATE_TEST_SUITE_P(
    Shapes, BandedSums,
    ::testing::Values(
        ShapeCase{"same", {64, 48, kRaw}, {64, 48, kDiv3}, {64, 48, kDiv3Fine}},
        ShapeCase{"padded", {66, 36, kRaw}, {66, 36, kDiv3}, {66, 36, kMjpeg422}},
        ShapeCase{"mjpeg_original", {66, 50, kMjpeg422}, {66, 50, kDiv3}, {66, 50, kXvid}},
        ShapeCase{"fast_lower", {64, 48, kRaw}, {64, 48, kDiv3}, {64, 30, kXvid}},
        ShapeCase{"original_lower", {64, 20, kMjpeg422}, {64, 48, kDiv3}, {64, 34, kXvid}},
        ShapeCase{"fast_narrower", {66, 36, kRaw}, {66, 36, kDiv3}, {64, 38, kXvid}}),
    [](const ::testing::TestParamInfo<ShapeCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zembrel
