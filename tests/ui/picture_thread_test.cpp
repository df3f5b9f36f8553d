// The window never waits for a decoder: with a decoder that holds until the
// test lets it go, the window still moves with "Prev", About still opens, the
// cursor says a picture is on its way, and the picture of the latest move is
// the one shown once it comes.

#include <gtest/gtest.h>

#include <QCursor>
#include <QPushButton>
#include <condition_variable>
#include <mutex>

#include "media/cavi_file.h"
#include "support/low_fast_movies_support.h"
#include "ui/about_dialog.h"
#include "ui/avi_screen.h"
#include "ui/ui_test_support.h"

namespace zembrel::ui {
namespace {

// Holds every decode until released; counts the decodes that are held.
class HeldDecoder {
 public:
  QImage Decode(CAVIFile& movie, int frame) {
    std::unique_lock lock(mutex_);
    ++waiting_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return released_; });
    --waiting_;
    lock.unlock();
    return FrameCache::DrawnFrame(movie, frame);
  }
  void Release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  int Waiting() {
    std::lock_guard lock(mutex_);
    return waiting_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool released_ = false;
  int waiting_ = 0;
};

QImage FreshFrame(const std::string& path, int frame) {
  CAVIFile movie;
  EXPECT_TRUE(movie.Open(path));
  return FrameCache::DrawnFrame(movie, frame);
}

TEST(PictureThreadTest, TheWindowMovesOnAndOpensAboutWhileAPictureIsDecoded) {
  test::Application();
  const zembrel::test::LowFastMovies& movies = zembrel::test::GetLowFastMovies();
  CMainDlg window;
  HeldDecoder held;
  test::ModalScript script;
  bool aboutOpened = false;
  script.On<CAboutDlg>([&](CAboutDlg* about) {
    aboutOpened = true;
    EXPECT_EQ(held.Waiting(), 1) << "the decode is still held";
    about->accept();
  });
  test::RunAsMain(window, [&] {
    window.SelectMovie(true, movies.low);
    ASSERT_TRUE(test::WaitForPictures(window));
    window.Frames(true).SetDecoder(
        [&held](CAVIFile& movie, int frame) { return held.Decode(movie, frame); });
    auto* screen = window.findChild<CAVIScreen*>("lowScreen");
    QImage first = screen->Frame();
    window.findChild<QPushButton*>("last")->click();
    while (held.Waiting() == 0) test::Pump(5);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
    // The window answers: it moves on and opens About, the decode still held.
    window.findChild<QPushButton*>("prev")->click();
    window.findChild<QPushButton*>("prev")->click();
    EXPECT_EQ(window.CurrentFrame(), zembrel::test::kMovieFrames - 3);
    EXPECT_TRUE(window.Pictures(true).Pending());
    EXPECT_EQ(screen->Frame(), first) << "the old picture stays until the new one comes";
    window.findChild<QPushButton*>("about")->click();
    EXPECT_TRUE(aboutOpened);
    held.Release();
    ASSERT_TRUE(test::WaitForPictures(window));
    // The latest move's picture, not the one asked for first.
    EXPECT_EQ(screen->Frame(), FreshFrame(movies.low, zembrel::test::kMovieFrames - 3));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  });
  EXPECT_TRUE(script.Finished());
}

// A movie replaced while its picture is decoded shows none of the old movie.
TEST(PictureThreadTest, OpeningAnotherMovieForgetsThePictureOnItsWay) {
  test::Application();
  const zembrel::test::LowFastMovies& movies = zembrel::test::GetLowFastMovies();
  CMainDlg window;
  auto held = std::make_shared<HeldDecoder>();
  test::RunAsMain(window, [&] {
    window.SelectMovie(true, movies.low);
    ASSERT_TRUE(test::WaitForPictures(window));
    window.Frames(true).SetDecoder(
        [held](CAVIFile& movie, int frame) { return held->Decode(movie, frame); });
    window.findChild<QPushButton*>("nextKey")->click();
    while (held->Waiting() == 0) test::Pump(5);
    held->Release();  // the reset waits for the decode under way
    // From the moment the LOW movie goes, every picture is the new movie's.
    bool gone = false;
    std::vector<std::pair<int, QImage>> shown;
    PictureThread& pictures = window.Pictures(true);
    QObject::connect(&pictures, &PictureThread::PicturesForgotten, [&] { gone = true; });
    QObject::connect(&pictures, &PictureThread::PictureReady, [&](int frame, const QImage& p) {
      EXPECT_TRUE(gone) << "a picture of the old movie after it went";
      shown.emplace_back(frame, p);
    });
    window.SelectMovie(true, movies.fast);
    auto* screen = window.findChild<CAVIScreen*>("lowScreen");
    ASSERT_TRUE(test::WaitForPictures(window));
    for (auto& [frame, picture] : shown) EXPECT_EQ(picture, FreshFrame(movies.fast, frame));
    EXPECT_EQ(screen->Frame(), FreshFrame(movies.fast, window.CurrentFrame()));
  });
}

}  // namespace
}  // namespace zembrel::ui
