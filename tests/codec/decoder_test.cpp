// Compressed movies made by ffmpeg decode to the same bgr24 pixels as ffmpeg's
// own decode, in order and in any order: frame n is the same picture however
// it is reached.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "codec/frame_decoder.h"
#include "codec/lent_picture.h"
#include "support/codec_support.h"

namespace zembrel {
namespace {

using test::Ffmpeg;
using test::Quote;

struct MovieCase {
  const char* name;
  const char* encode;  // ffmpeg output options
  int width;
  int height;
};

// One movie per case, decoded by ffmpeg for the expected pictures.
class DecoderMatchesFfmpeg : public ::testing::TestWithParam<MovieCase> {
 protected:
  void SetUp() override {
    const MovieCase& c = GetParam();
    path_ = dir_.File(std::string(c.name) + ".avi");
    Ffmpeg("-f lavfi -i testsrc=size=" + std::to_string(c.width) + "x" + std::to_string(c.height) +
           ":rate=25 -t 2 " + c.encode + " " + Quote(path_));
    movie_ = test::ProbeMovie(path_);
    expected_ = test::FfmpegBgr24(path_, c.width, c.height);
    ASSERT_EQ(expected_.size(), movie_.packets.size());
    source_ = std::make_unique<test::ProbedFrameSource>(movie_);
    auto decoder = FrameDecoder::Open(movie_.info, movie_.format, *source_);
    ASSERT_TRUE(decoder.ok()) << decoder.message();
    decoder_ = std::move(*decoder);
  }

  // Frame n as a packed bitmap must be ffmpeg's picture n, flipped and padded;
  // so must its rows copied into a buffer of the caller's, and the rows
  // DecodeRows leaves in one, which come with the planes CopyPlanes gives; so
  // must a lent picture converted band by band after the decoder went on.
  enum Way { kBitmap, kBuffer, kRows, kLent, kWays };
  void ExpectFrame(int64_t n, Way way = kBitmap) {
    const MovieCase& c = GetParam();
    std::vector<uint8_t> rows = test::ToDibRows(expected_[size_t(n)], c.width, c.height, 3);
    if (way == kLent) {
      ExpectLentFrame(n, rows);
      return;
    }
    if (way == kBuffer) {
      std::vector<uint8_t> copied(rows.size() + 1, 0xee);
      Status s = decoder_->CopyFrameRows(n, copied.data(), rows.size());
      ASSERT_TRUE(s.ok()) << "frame " << n << ": " << s.message();
      EXPECT_TRUE(std::equal(rows.begin(), rows.end(), copied.begin()))
          << "frame " << n << " copied differs from ffmpeg's decode";
      EXPECT_EQ(copied.back(), 0xee) << "written past the rows";
      return;
    }
    if (way == kRows) {
      std::vector<uint8_t> buffer(7, 0xee);
      PixelRows where;
      YuvPicture planes;
      Status planesStatus = Status::Error("not set");
      Status s = decoder_->DecodeRows(n, buffer, where, &planes, &planesStatus);
      ASSERT_TRUE(s.ok()) << "frame " << n << ": " << s.message();
      ASSERT_TRUE(planesStatus.ok()) << "frame " << n << ": " << planesStatus.message();
      size_t rowBytes = DibRowBytes(c.width, 24);
      ASSERT_EQ(where.rowBytes, rowBytes);
      ASSERT_EQ(where.height, c.height);
      for (int y = 0; y < c.height; ++y) {
        ASSERT_TRUE(std::equal(rows.begin() + long(size_t(y) * rowBytes),
                               rows.begin() + long(size_t(y + 1) * rowBytes), where.Row(y)))
            << "frame " << n << " row " << y << " differs from ffmpeg's decode";
      }
      YuvPicture copied;
      ASSERT_TRUE(decoder_->CopyPlanes(n, copied).ok());
      // The planes stay the frame's while the decoder goes on to others.
      int64_t end = std::min<int64_t>(n + 4, int64_t(expected_.size()));
      for (int64_t later = n; later < end; ++later) {
        if (later != n) {
          ASSERT_TRUE(decoder_->GetFrame(later).ok());
        }
        ASSERT_EQ(planes.width(), copied.width());
        ASSERT_EQ(planes.height(), copied.height());
        for (int p = 0; p < 3; ++p)
          for (int y = 0; y < copied.PlaneHeight(p); ++y)
            ASSERT_TRUE(std::equal(copied.Data(p) + size_t(y) * size_t(copied.Stride(p)),
                                   copied.Data(p) + size_t(y) * size_t(copied.Stride(p)) +
                                       size_t(copied.PlaneWidth(p)),
                                   planes.Data(p) + size_t(y) * size_t(planes.Stride(p))))
                << "frame " << n << " plane " << p << " row " << y << " after " << later;
      }
      return;
    }
    auto frame = decoder_->GetFrame(n);
    ASSERT_TRUE(frame.ok()) << "frame " << n << ": " << frame.message();
    std::span<const uint8_t> pixels = test::DibPixels(*frame);
    ASSERT_EQ(pixels.size(), rows.size()) << "frame " << n;
    EXPECT_TRUE(std::equal(rows.begin(), rows.end(), pixels.begin()))
        << "frame " << n << " differs from ffmpeg's decode";
  }

  void ExpectLentFrame(int64_t n, const std::vector<uint8_t>& rows) {
    const MovieCase& c = GetParam();
    LentPicture lent;
    std::vector<uint8_t> buffer;
    PixelRows where;
    Status planesStatus;
    Status s = decoder_->DecodeLent(n, lent, buffer, where, nullptr, &planesStatus);
    ASSERT_TRUE(s.ok()) << "frame " << n << ": " << s.message();
    size_t rowBytes = DibRowBytes(c.width, 24);
    if (!lent.empty()) {
      for (int64_t later = n + 1; later < std::min<int64_t>(n + 3, int64_t(expected_.size()));
           ++later)
        ASSERT_TRUE(decoder_->GetFrame(later).ok());
      RowBandConverter converter;
      // A conversion given up after its first band must not upset the next.
      std::vector<uint8_t> abandonedBuffer;
      PixelRows abandoned;
      int first = 0, rowsDone = 0;
      ASSERT_TRUE(converter.Begin(lent, abandonedBuffer, abandoned).ok());
      ASSERT_TRUE(converter.Next(first, rowsDone).ok());
      EXPECT_GT(rowsDone, 0);
      int next = 0;
      s = converter.Convert(lent, buffer, where, [&](int top, int count) {
        EXPECT_EQ(top, next) << "bands out of order";
        EXPECT_GT(count, 0);
        next = top + count;
      });
      ASSERT_TRUE(s.ok()) << "frame " << n << ": " << s.message();
      EXPECT_EQ(next, c.height) << "the bands do not cover the picture";
    }
    ASSERT_EQ(where.rowBytes, rowBytes);
    ASSERT_EQ(where.height, c.height);
    for (int y = 0; y < c.height; ++y) {
      ASSERT_TRUE(std::equal(rows.begin() + long(size_t(y) * rowBytes),
                             rows.begin() + long(size_t(y + 1) * rowBytes), where.Row(y)))
          << "frame " << n << " row " << y << " differs from ffmpeg's decode"
          << (lent.empty() ? "" : " (lent)");
    }
  }

  void ExpectHeader() {
    const MovieCase& c = GetParam();
    const BitmapInfoHeader& h = decoder_->OutputHeader();
    EXPECT_EQ(h.size, 40u);
    EXPECT_EQ(h.width, c.width);
    EXPECT_EQ(h.height, c.height);
    EXPECT_EQ(h.planes, 1);
    EXPECT_EQ(h.bitCount, 24);
    EXPECT_EQ(h.compression, kBiRgb);
    EXPECT_EQ(h.sizeImage, DibRowBytes(c.width, 24) * uint32_t(c.height));
    auto frame = decoder_->GetFrame(0);
    ASSERT_TRUE(frame.ok()) << frame.message();
    ASSERT_EQ(frame->size(), 40 + h.sizeImage);
    Result<BitmapInfoHeader> stored = ParseBitmapInfoHeader(*frame);
    ASSERT_TRUE(stored.ok());
    EXPECT_EQ(stored->width, c.width);
    EXPECT_EQ(stored->height, c.height);
    EXPECT_EQ(stored->bitCount, 24);
    EXPECT_EQ(stored->sizeImage, h.sizeImage);
  }

  test::TempDir dir_;
  std::string path_;
  test::ProbedMovie movie_;
  std::vector<std::vector<uint8_t>> expected_;
  std::unique_ptr<test::ProbedFrameSource> source_;
  std::unique_ptr<FrameDecoder> decoder_;
};

// One test per movie keeps the ffmpeg runs few.
TEST_P(DecoderMatchesFfmpeg, InEveryOrder) {
  {
    SCOPED_TRACE("header");
    ExpectHeader();
  }
  {
    SCOPED_TRACE("sequential");
    for (int64_t n = 0; n < int64_t(expected_.size()); ++n) ExpectFrame(n);
  }
  {
    SCOPED_TRACE("shuffled");
    std::vector<int64_t> order(expected_.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = int64_t(i);
    std::mt19937 random(1234);
    std::shuffle(order.begin(), order.end(), random);
    for (size_t i = 0; i < order.size(); ++i) ExpectFrame(order[i], Way(i % kWays));
  }
  {
    SCOPED_TRACE("backwards");
    for (int64_t n = int64_t(expected_.size()) - 1; n >= 0; --n) ExpectFrame(n, Way(n % kWays));
  }
  {
    // Each frame asked for twice in a row, two ways of the four in turn.
    SCOPED_TRACE("back and forth across key frames");
    int64_t last = int64_t(expected_.size()) - 1;
    int way = 0;
    for (int64_t n :
         {int64_t(13), int64_t(12), int64_t(11), int64_t(11), int64_t(24), int64_t(0), int64_t(1),
          last, int64_t(25), int64_t(23), int64_t(36), int64_t(37), last, last - 1, int64_t(2)}) {
      ExpectFrame(n, Way(way % kWays));
      ExpectFrame(n, Way((way + 1) % kWays));
      ++way;
    }
  }
}

// 66 pixels of 3 bytes need 2 bytes of padding per row; -g 12 puts key frames
// at 0, 12, 24, 36, 48. libxvid stores B-frames packed, as the VfW codecs do;
// ffmpeg's own mpeg4 stores them in decoding order. Without +cgop the B-frames
// stored right after a key frame show before it and need the frames before
// it (open GOPs): a jump there starts at the key frame before.
INSTANTIATE_TEST_SUITE_P(
    Movies, DecoderMatchesFfmpeg,
    ::testing::Values(
        MovieCase{"div3", "-c:v msmpeg4 -vtag DIV3 -g 12", 64, 48},
        MovieCase{"div3_odd", "-c:v msmpeg4 -vtag DIV3 -g 12", 66, 50},
        MovieCase{"mp42", "-c:v msmpeg4v2 -vtag MP42 -g 12", 64, 48},
        MovieCase{"xvid", "-c:v mpeg4 -vtag XVID -g 12", 64, 48},
        MovieCase{"xvid_odd", "-c:v mpeg4 -vtag XVID -g 12", 66, 50},
        MovieCase{"xvid_bf",
                  "-c:v mpeg4 -vtag XVID -bf 2 -g 12 -flags +cgop -sc_threshold 1000000000", 64,
                  48},
        MovieCase{"libxvid_bf", "-c:v libxvid -bf 2 -g 12 -flags +cgop", 64, 48},
        MovieCase{"mjpg", "-c:v mjpeg -vtag MJPG", 64, 48},
        MovieCase{"mjpg_odd", "-c:v mjpeg -vtag MJPG", 66, 50},
        MovieCase{"h264", "-c:v libx264 -bf 0 -g 12 -vtag H264", 64, 48},
        MovieCase{"h264_odd", "-c:v libx264 -bf 0 -g 12 -vtag H264", 66, 50},
        MovieCase{"h264_444_bt709",
                  "-c:v libx264 -bf 0 -g 12 -vtag H264 -pix_fmt yuv444p -colorspace bt709", 64, 48},
        MovieCase{"h264_444", "-c:v libx264 -bf 0 -g 12 -vtag H264 -pix_fmt yuv444p", 64, 48},
        MovieCase{"h264_420_bt709",
                  "-c:v libx264 -bf 0 -g 12 -vtag H264 -pix_fmt yuv420p -colorspace bt709", 64, 48},
        MovieCase{"h264_bf_closed_gop", "-c:v libx264 -bf 2 -g 12 -vtag H264", 64, 48},
        MovieCase{"hfyu", "-c:v huffyuv", 66, 50},
        MovieCase{"yuy2", "-c:v rawvideo -pix_fmt yuyv422", 66, 50},
        MovieCase{"zmbv", "-c:v zmbv -pix_fmt bgr0 -g 12", 64, 48},
        MovieCase{"i420", "-c:v rawvideo -pix_fmt yuv420p", 64, 48},
        MovieCase{"ffv1", "-c:v ffv1 -g 12", 66, 50},
        MovieCase{"div3_tall", "-c:v msmpeg4 -vtag DIV3 -g 12", 32, 118},
        MovieCase{"mjpg_422_tall", "-c:v mjpeg -vtag MJPG -pix_fmt yuvj422p", 34, 70},
        MovieCase{"ffv1_410", "-c:v ffv1 -g 12 -pix_fmt yuv410p", 68, 52},
        MovieCase{"ffv1_411", "-c:v ffv1 -g 12 -pix_fmt yuv411p", 68, 52}),
    [](const ::testing::TestParamInfo<MovieCase>& info) { return std::string(info.param.name); });

// B-frames that show before the key frame stored ahead of them: a table over
// encoders, B-frame counts and key frame spacings.
INSTANTIATE_TEST_SUITE_P(
    OpenGops, DecoderMatchesFfmpeg,
    ::testing::Values(MovieCase{"mpeg4_bf1", "-c:v mpeg4 -vtag XVID -bf 1 -g 12", 64, 48},
                      MovieCase{"mpeg4_bf2", "-c:v mpeg4 -vtag XVID -bf 2 -g 12", 64, 48},
                      MovieCase{"mpeg4_bf3_odd", "-c:v mpeg4 -vtag DX50 -bf 3 -g 10", 66, 50},
                      MovieCase{"mpeg4_bf2_short_gop", "-c:v mpeg4 -vtag FMP4 -bf 2 -g 3", 64, 48},
                      MovieCase{"mpeg4_bf3_adaptive",
                                "-c:v mpeg4 -vtag XVID -bf 3 -b_strategy 2 -g 12", 64, 48},
                      MovieCase{"libxvid_bf1", "-c:v libxvid -bf 1 -g 12", 64, 48},
                      MovieCase{"libxvid_bf2", "-c:v libxvid -bf 2 -g 12", 64, 48},
                      MovieCase{"libxvid_bf3_odd", "-c:v libxvid -bf 3 -g 9", 66, 50}),
    [](const ::testing::TestParamInfo<MovieCase>& info) { return std::string(info.param.name); });

// H.264 with open GOPs: an I-picture with a recovery point marked as a key
// frame, the B-frames stored after it showing before it. Stored as ffmpeg
// stores libx264's output, and with an access unit delimiter opening every
// frame.
INSTANTIATE_TEST_SUITE_P(
    H264OpenGops, DecoderMatchesFfmpeg,
    ::testing::Values(
        MovieCase{"h264_open_gop", "-c:v libx264 -bf 2 -g 12 -x264-params open-gop=1 -vtag H264",
                  64, 48},
        MovieCase{"h264_open_gop_bf3_odd",
                  "-c:v libx264 -bf 3 -g 10 -x264-params open-gop=1 -vtag X264", 66, 50},
        MovieCase{"h264_open_gop_aud",
                  "-c:v libx264 -bf 2 -g 12 -x264-params open-gop=1 -vtag H264 -bsf:v "
                  "h264_metadata=aud=insert",
                  64, 48}),
    [](const ::testing::TestParamInfo<MovieCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zembrel
