// Stepping back within a long key-frame interval: the frames come from the
// interval's kept frames, one decoding pass from the key frame for many steps,
// and they are the frames a fresh decode gives.

#include "ui/frame_cache.h"

#include <gtest/gtest.h>

#include <QPushButton>

#include "media/cavi_file.h"
#include "support/test_support.h"
#include "ui/avi_screen.h"
#include "ui/ui_test_support.h"

namespace zembrel::ui {
namespace {

constexpr int kFrames = 60;

// One key frame at 0, then only predicted frames.
const std::string& LongIntervalMovie() {
  static zembrel::test::TempDir folder;
  static const std::string path = [] {
    std::string movie = folder.File("long.avi");
    zembrel::test::Ffmpeg(
        "-f lavfi -i testsrc2=size=64x48:rate=25 -frames:v 60 -c:v msmpeg4 "
        "-vtag DIV3 -g 600 -q:v 6 " +
        zembrel::test::Quote(movie));
    return movie;
  }();
  return path;
}

// What a movie opened afresh draws for `frame`.
QImage FreshFrame(int frame) {
  CAVIFile movie;
  EXPECT_TRUE(movie.Open(LongIntervalMovie()));
  FrameCache none(0);
  return none.Frame(movie, frame);
}

TEST(FrameCacheTest, StepsBackComeFromOnePassOverTheInterval) {
  test::Application();
  CMainDlg window;
  test::RunAsMain(window, [&] {
    window.SelectMovie(true, LongIntervalMovie());
    ASSERT_EQ(window.LowMovie().GetFileLength(), kFrames);
    auto* screen = window.findChild<CAVIScreen*>("lowScreen");
    auto click = [&window](const char* name) {
      window.findChild<QPushButton*>(name)->click();
      ASSERT_TRUE(test::WaitForPictures(window));
    };
    click("last");
    click("prev");  // the one pass: frames 0 to 58
    int64_t decoded = window.Frames(true).DecodedCount();
    for (int frame = 57; frame >= 50; --frame) {
      click("prev");
      ASSERT_EQ(window.CurrentFrame(), frame);
      EXPECT_EQ(screen->Frame(), FreshFrame(frame)) << frame;
    }
    EXPECT_EQ(window.Frames(true).DecodedCount(), decoded) << "no frame decoded again";
    click("next");
    EXPECT_EQ(screen->Frame(), FreshFrame(51));
    EXPECT_EQ(window.Frames(true).DecodedCount(), decoded);
  });
}

// A compressed movie's frames are kept as their decoder's 4:2:0 planes, at
// half the bytes of the 24-bit picture, and shown as that picture.
TEST(FrameCacheTest, FramesAreKeptAsTheirPlanes) {
  zembrel::test::TempDir folder;
  std::string path = folder.File("wide.avi");
  zembrel::test::Ffmpeg(
      "-f lavfi -i testsrc2=size=640x352:rate=25 -frames:v 2 -c:v msmpeg4 "
      "-vtag DIV3 " +
      zembrel::test::Quote(path));
  CAVIFile movie;
  ASSERT_TRUE(movie.Open(path));
  FrameCache cache;
  QImage drawn = cache.Frame(movie, 0);
  ASSERT_EQ(cache.KeptCount(), 1u);
  EXPECT_LE(double(cache.KeptBytes()), 0.6 * double(drawn.sizeInBytes()));
  EXPECT_EQ(cache.Kept(0), drawn);
}

TEST(FrameCacheTest, TheBudgetBoundsTheKeptFrames) {
  CAVIFile movie;
  ASSERT_TRUE(movie.Open(LongIntervalMovie()));
  FrameCache probe;
  probe.Frame(movie, 0);
  FrameCache cache(probe.KeptBytes() * 10);
  cache.Frame(movie, 40);
  cache.Frame(movie, 39);
  EXPECT_EQ(cache.KeptCount(), 10u);
  int64_t decoded = cache.DecodedCount();
  for (int frame = 38; frame >= 30; --frame)
    EXPECT_EQ(cache.Frame(movie, frame), FreshFrame(frame));
  EXPECT_EQ(cache.DecodedCount(), decoded);
  EXPECT_EQ(cache.Frame(movie, 29), FreshFrame(29));  // beyond the budget: decoded again
  EXPECT_GT(cache.DecodedCount(), decoded);
  EXPECT_LE(cache.KeptCount(), 10u);
}

}  // namespace
}  // namespace zembrel::ui
