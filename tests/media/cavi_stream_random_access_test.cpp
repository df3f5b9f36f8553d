// Random access through CAVIStream over files as our reader sees them: frame
// n is the same picture however it is reached, equal to ffmpeg's decode, and
// DecodeStartFrame says where decoding starts for it.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "media/cavi_file.h"
#include "support/codec_support.h"
#include "support/recording_sink.h"
#include "support/test_support.h"

namespace zembrel {
namespace {

using test::Ffmpeg;
using test::Quote;

constexpr int kWidth = 64;
constexpr int kHeight = 48;

struct MovieCase {
  const char* name;
  const char* encode;  // ffmpeg output options
};

void PrintTo(const MovieCase& c, std::ostream* os) { *os << c.name; }

// The pixel rows GetBitmapBuffer delivers for `frame`, or none.
std::vector<uint8_t> Rows(CAVIStream& video, int frame) {
  std::vector<uint8_t> buffer;
  int size = 0;
  if (!video.GetBitmapBuffer(frame, &size, buffer)) return {};
  buffer.resize(size_t(kWidth * 3) * kHeight);  // no row padding at this width
  return buffer;
}

class CAVIStreamRandomAccess : public ::testing::TestWithParam<MovieCase> {
 protected:
  void SetUp() override {
    path_ = dir_.File(std::string(GetParam().name) + ".avi");
    Ffmpeg("-f lavfi -i testsrc=size=64x48:rate=25 -t 2 " + std::string(GetParam().encode) + " " +
           Quote(path_));
    ASSERT_TRUE(file_.Open(path_));
    video_ = file_.GetStream(file_.GetFirstVideo());
    ASSERT_NE(video_, nullptr);
    // ffmpeg leaves out empty chunks (dropped frames), which show the picture
    // before them: frame n is ffmpeg's picture of the last stored frame up to n.
    std::vector<std::vector<uint8_t>> pictures = test::FfmpegBgr24(path_, kWidth, kHeight);
    int picture = -1;
    for (int n = 0; n < video_->GetLength(); ++n) {
      if (video_->GetFrameBytes(n) > 0) ++picture;
      ASSERT_GE(picture, 0);
      ASSERT_LT(picture, int(pictures.size()));
      expected_.push_back(test::ToDibRows(pictures[size_t(picture)], kWidth, kHeight, 3));
    }
  }

  void ExpectFrame(CAVIStream& video, int n) {
    EXPECT_TRUE(Rows(video, n) == expected_[size_t(n)]) << "frame " << n;
  }

  test::TempDir dir_;
  test::RecordingSink messages_;
  std::string path_;
  CAVIFile file_;
  CAVIStream* video_ = nullptr;
  std::vector<std::vector<uint8_t>> expected_;
};

TEST_P(CAVIStreamRandomAccess, EveryFrameHoweverReached) {
  int frames = video_->GetLength();
  {
    SCOPED_TRACE("in order");
    for (int n = 0; n < frames; ++n) ExpectFrame(*video_, n);
  }
  {
    SCOPED_TRACE("each frame first, in a file just opened");
    for (int n = 0; n < frames; ++n) {
      CAVIFile fresh;
      ASSERT_TRUE(fresh.Open(path_));
      ExpectFrame(*fresh.GetStream(fresh.GetFirstVideo()), n);
    }
  }
  {
    SCOPED_TRACE("shuffled");
    std::vector<int> order;
    for (int n = 0; n < frames; ++n) order.push_back(n);
    std::shuffle(order.begin(), order.end(), std::mt19937(18));
    for (int n : order) ExpectFrame(*video_, n);
  }
  {
    SCOPED_TRACE("backwards");
    for (int n = frames - 1; n >= 0; --n) ExpectFrame(*video_, n);
  }
  EXPECT_TRUE(messages_.texts.empty()) << messages_.texts.front();
}

// ffmpeg's mpeg4 stores B-frames in decoding order; libxvid packs them and
// its muxing leaves two empty chunks at the start.
INSTANTIATE_TEST_SUITE_P(
    Movies, CAVIStreamRandomAccess,
    ::testing::Values(MovieCase{"div3", "-c:v msmpeg4 -vtag DIV3 -g 12"},
                      MovieCase{"mpeg4_open_gop", "-c:v mpeg4 -vtag XVID -bf 2 -g 12"},
                      MovieCase{"libxvid_open_gop", "-c:v libxvid -bf 2 -g 12"},
                      MovieCase{"mjpeg", "-c:v mjpeg"}),
    [](const auto& info) { return std::string(info.param.name); });

class DecodeStartFrameTest : public ::testing::Test {
 protected:
  CAVIStream* Open(const std::string& name, const std::string& encode) {
    std::string path = dir_.File(name);
    Ffmpeg("-f lavfi -i testsrc=size=64x48:rate=25 -f lavfi -i sine -t 2 " + encode +
           " -c:a pcm_s16le " + Quote(path));
    EXPECT_TRUE(file_.Open(path));
    return file_.GetStream(file_.GetFirstVideo());
  }
  test::TempDir dir_;
  CAVIFile file_;
};

TEST_F(DecodeStartFrameTest, KeyFramesThatStandAloneAnswerThemselves) {
  CAVIStream* video = Open("div3.avi", "-c:v msmpeg4 -vtag DIV3 -g 12");
  ASSERT_NE(video, nullptr);
  const std::pair<int, int> rows[] = {{0, 0}, {11, 0}, {12, 12}, {13, 12}, {49, 48}};
  for (const auto& [frame, start] : rows) EXPECT_EQ(video->DecodeStartFrame(frame), start) << frame;
  for (int outside : {-1, 50, 1000}) EXPECT_EQ(video->DecodeStartFrame(outside), -1);
  EXPECT_EQ(file_.GetStream(file_.GetFirstAudio())->DecodeStartFrame(3), -1);
}

TEST_F(DecodeStartFrameTest, BFramesShownBeforeAKeyFrameNeedTheOneBefore) {
  // Key frames at 0, 10, 22, 34, 46 in decoding order; the two B-frames stored
  // after each show before it.
  CAVIStream* video = Open("open_gop.avi", "-c:v mpeg4 -vtag XVID -bf 2 -g 12");
  ASSERT_NE(video, nullptr);
  std::vector<int> keys;
  for (int k = 0; k >= 0; k = video->NextKeyFrame(k)) keys.push_back(k);
  ASSERT_EQ(keys, (std::vector<int>{0, 10, 22, 34, 46}));
  const std::pair<int, int> rows[] = {{9, 0},   {10, 0},  {11, 0},  {12, 10},
                                      {21, 10}, {22, 10}, {24, 22}, {47, 34}};
  for (const auto& [frame, start] : rows) EXPECT_EQ(video->DecodeStartFrame(frame), start) << frame;
}

TEST_F(DecodeStartFrameTest, IntraOnlyVideoStartsAnywhere) {
  CAVIStream* video = Open("mjpeg.avi", "-c:v mjpeg");
  ASSERT_NE(video, nullptr);
  for (int frame : {0, 1, 17, 49}) EXPECT_EQ(video->DecodeStartFrame(frame), frame);
}

}  // namespace
}  // namespace zembrel
