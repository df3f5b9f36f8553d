// Measuring K movies against the original in one run: the values against
// ffmpeg's psnr filter, and the same values whatever the thread count.

#include "oracle/ladder_measure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>

#include "media/cavi_file.h"
#include "support/oracle_support.h"
#include "support/recording_sink.h"
#include "support/test_support.h"

namespace zembrel {
namespace {

using test::Ffmpeg;
using test::Quote;
using test::TempDir;

// Four constant-quantizer encodes with key frames every 15 frames; the
// coarsest has more of its own, so only every 15th frame starts all four.
class LadderMeasure : public ::testing::Test {
 protected:
  // Runs once for the whole suite, so the encodes are shared by its tests, which must leave these
  // files unchanged.
  static void SetUpTestSuite() {
    dir = new TempDir;
    Ffmpeg("-f lavfi -i testsrc=size=96x64:rate=25 -frames:v 60 -c:v rawvideo -pix_fmt bgr24 " +
           Quote(Original()));
    for (int q : kQuantizers) {
      // A limit of 300 exceeds the 60 frames, so the finer three are sure of key frames only where
      // forced: 0, 15, 30 and 45. The coarsest has them at 0, 5, 10, 15 and so on, which leaves
      // those four as the common starts.
      std::string keys = q == 16 ? "-g 5" : "-g 300 -force_key_frames 'expr:eq(mod(n,15),0)'";
      Ffmpeg("-i " + Quote(Original()) + " -c:v msmpeg4 -vtag DIV3 " + keys + " -q:v " +
             std::to_string(q) + " " + Quote(Rung(q)));
    }
  }
  static void TearDownTestSuite() { delete dir; }

  // Finest first. This order is also the order of the movies in the fixture, so index m in the
  // results belongs to kQuantizers[m].
  static constexpr int kQuantizers[] = {2, 4, 8, 16};
  static std::string Original() { return dir->File("original.avi"); }
  static std::string Rung(int q) { return dir->File("original_q" + std::to_string(q) + ".avi"); }

  // Each test opens its own readers on the shared files, so no reader state passes from one test
  // to the next.
  void SetUp() override {
    ASSERT_TRUE(original.Open(Original()));
    for (int q : kQuantizers) {
      movies.push_back(std::make_unique<CAVIFile>());
      ASSERT_TRUE(movies.back()->Open(Rung(q)));
    }
  }

  // The returned run only borrows the fixture's movies and original, so it must not outlive the
  // test. Callers may add movies, a progress callback or an abort flag before measuring.
  LadderMeasuring Run(int threads) {
    LadderMeasuring run;
    for (auto& movie : movies) run.movies.push_back(movie.get());
    run.original = &original;
    run.threads = threads;
    return run;
  }

  static TempDir* dir;
  CAVIFile original;
  std::vector<std::unique_ptr<CAVIFile>> movies;
};

TempDir* LadderMeasure::dir = nullptr;

TEST_F(LadderMeasure, IntervalsStartOnKeyFramesOfEveryMovie) {
  EXPECT_EQ(LadderIntervals(Run(1).movies),
            (std::vector<std::pair<int, int>>{{0, 15}, {15, 30}, {30, 45}, {45, 60}}));
}

// Checks each interval's mean and lowest PSNR against the filter's per-frame list, then the whole
// movie from summed squares. The remaining values are only checked for plausibility or for their
// order between quantizers.
TEST_F(LadderMeasure, ValuesAgreeWithFfmpegsPsnrFilter) {
  LadderMeasuring run = Run(3);
  Result<LadderMeasurement> measured = MeasureLadder(run, LadderIntervals(run.movies));
  ASSERT_TRUE(measured) << measured.message();
  EXPECT_EQ(measured->lumaPixels, 96 * 64);
  ASSERT_EQ(measured->intervals.size(), 4u);
  for (size_t m = 0; m < movies.size(); ++m) {
    std::vector<test::FfmpegLumaFrame> frames =
        test::FfmpegLumaPsnr(Rung(kQuantizers[m]), Original());
    ASSERT_EQ(frames.size(), 60u);
    // These two run across all intervals of one movie, whereas psnrSum and psnrMin below start
    // anew for each interval.
    double allSquares = 0, allMse = 0;
    for (const LadderIntervalValues& interval : measured->intervals) {
      const LadderMovieValues& values = interval.movies[m];
      EXPECT_EQ(interval.frames, interval.end - interval.start);
      // Identical pictures are measured as 100 dB, so the search for the minimum starts at that
      // ceiling.
      double psnrSum = 0, psnrMin = 100;
      // Intervals are half-open and count frames of the whole movie, so f indexes the filter's
      // list directly.
      for (int f = interval.start; f < interval.end; ++f) {
        psnrSum += frames[size_t(f)].psnr;
        psnrMin = std::min(psnrMin, frames[size_t(f)].psnr);
        allMse += frames[size_t(f)].mse;
      }
      // ffmpeg prints each frame to two decimals: the sums agree as means.
      EXPECT_NEAR(values.psnrSum / interval.frames, psnrSum / interval.frames, 0.01) << m;
      EXPECT_NEAR(values.psnrMin, psnrMin, 0.01) << m;
      EXPECT_GT(values.ssimSum / interval.frames, 0.5);
      EXPECT_GT(values.sad, 0);
      EXPECT_GT(values.bytes, 0);
      // Squares can be added over intervals where dB values cannot, so the whole movie's PSNR has
      // to come from this total.
      allSquares += double(values.squares);
    }
    // The whole movie's PSNR as the filter sums it up.
    EXPECT_NEAR(WholePsnr(allSquares, 60, 96 * 64), 10 * std::log10(255.0 * 255.0 * 60 / allMse),
                0.01);
  }
  // The finer the quantizer, the closer; and the larger, but for the coarsest,
  // whose extra key frames cost more than its quantizer saves.
  for (const LadderIntervalValues& interval : measured->intervals) {
    for (size_t m = 1; m < movies.size(); ++m) {
      // With four movies this leaves out only m = 3, the comparison of the byte counts of
      // quantizers 8 and 16.
      if (m + 1 < movies.size()) {
        EXPECT_GT(interval.movies[m - 1].bytes, interval.movies[m].bytes);
      }
      EXPECT_LT(interval.movies[m - 1].squares, interval.movies[m].squares);
      EXPECT_LT(interval.movies[m - 1].sad, interval.movies[m].sad);
    }
  }
}

// Compares doubles with plain inequality on purpose: the thread count must not even change the
// order of additions enough to alter a last bit. Both measurements must hold the same number of
// movies per interval, as the count is taken from the first alone.
bool SameValues(const LadderMeasurement& a, const LadderMeasurement& b) {
  if (a.lumaPixels != b.lumaPixels || a.intervals.size() != b.intervals.size()) return false;
  for (size_t k = 0; k < a.intervals.size(); ++k) {
    const LadderIntervalValues& x = a.intervals[k];
    const LadderIntervalValues& y = b.intervals[k];
    if (x.start != y.start || x.end != y.end || x.frames != y.frames) return false;
    for (size_t m = 0; m < x.movies.size(); ++m) {
      const LadderMovieValues& p = x.movies[m];
      const LadderMovieValues& q = y.movies[m];
      if (p.bytes != q.bytes || p.sad != q.sad || p.psnrSum != q.psnrSum ||
          p.psnrMin != q.psnrMin || p.ssimSum != q.ssimSum || p.squares != q.squares)
        return false;
    }
  }
  return true;
}

// The single-threaded run is the reference. Progress has to match in order as well as in content,
// so a report that is out of turn, repeated or dropped fails.
TEST_F(LadderMeasure, EveryThreadCountGivesTheValuesAndProgressOfOne) {
  std::vector<std::pair<int, int>> bounds = LadderIntervals(Run(1).movies);
  std::vector<int> oneThread;
  LadderMeasuring run = Run(1);
  run.progress = [&](int frame, int) { oneThread.push_back(frame); };
  Result<LadderMeasurement> one = MeasureLadder(run, bounds);
  ASSERT_TRUE(one) << one.message();
  // 8 and 16 exceed the number of intervals, so there are also more threads than intervals to
  // share out.
  for (int threads : {2, 8, 16}) {
    std::vector<int> reached;
    LadderMeasuring many = Run(threads);
    many.progress = [&](int frame, int) { reached.push_back(frame); };
    Result<LadderMeasurement> measured = MeasureLadder(many, bounds);
    ASSERT_TRUE(measured) << measured.message();
    EXPECT_TRUE(SameValues(*one, *measured)) << threads << " threads";
    EXPECT_EQ(reached, oneThread) << threads << " threads";
  }
}

// The user's abort, set before the run or once it has reached frame 10, ends
// it as aborted, at one thread and at many, without going on to the end.
TEST_F(LadderMeasure, AnAbortEndsTheRunAsAborted) {
  std::vector<std::pair<int, int>> bounds = LadderIntervals(Run(1).movies);
  const int frames = bounds.back().second;
  for (int threads : {1, 8}) {
    for (int abortAt : {-1, 10}) {
      // An abortAt of -1 means the flag is already set when the run starts; with 10 it starts
      // clear and the progress callback sets it. It is atomic because other threads may read it
      // meanwhile.
      std::atomic<bool> abort{abortAt < 0};
      // Stays at -1 if the run ends before reporting any frame, which also satisfies the last
      // check.
      int last = -1;
      LadderMeasuring run = Run(threads);
      run.abort = &abort;
      run.progress = [&](int frame, int) {
        last = frame;
        if (frame == abortAt) abort = true;
      };
      Result<LadderMeasurement> measured = MeasureLadder(run, bounds);
      ASSERT_FALSE(measured) << threads << " threads, abort at " << abortAt;
      // An abort arrives as a failed result, and this message is what tells it apart from other
      // failures.
      EXPECT_EQ(measured.message(), kLadderMeasuringAborted);
      // A completed run would have reached 60, the end of the last interval.
      EXPECT_LT(last, frames) << threads << " threads, abort at " << abortAt;
    }
  }
}

// The original joins as a fifth movie beside the real encodes. PSNR has no finite value without
// error, so 100 stands in for it, and SSIM adds 1 for each frame.
TEST_F(LadderMeasure, AMovieIdenticalToTheOriginalHasNoDistance) {
  CAVIFile same;
  ASSERT_TRUE(same.Open(Original()));
  LadderMeasuring run = Run(4);
  run.movies.push_back(&same);
  Result<LadderMeasurement> measured = MeasureLadder(run, LadderIntervals(run.movies));
  ASSERT_TRUE(measured) << measured.message();
  for (const LadderIntervalValues& interval : measured->intervals) {
    const LadderMovieValues& values = interval.movies.back();
    EXPECT_EQ(values.sad, 0);
    EXPECT_EQ(values.squares, 0u);
    EXPECT_EQ(values.psnrMin, 100);
    EXPECT_DOUBLE_EQ(values.ssimSum, interval.frames);
  }
}

TEST_F(LadderMeasure, AMovieOfAnotherSizeFailsNamingIt) {
  std::string small = dir->File("small.avi");
  Ffmpeg("-f lavfi -i testsrc=size=48x32:rate=25 -frames:v 60 -c:v msmpeg4 -vtag DIV3 -g 15 " +
         Quote(small));
  CAVIFile other;
  ASSERT_TRUE(other.Open(small));
  for (int threads : {1, 8}) {
    LadderMeasuring run = Run(threads);
    // Placed between good movies, so the message has to pick out the right one instead of naming
    // the first or last.
    run.movies.insert(run.movies.begin() + 1, &other);
    Result<LadderMeasurement> measured = MeasureLadder(run, LadderIntervals(run.movies));
    ASSERT_FALSE(measured);
    EXPECT_EQ(measured.message(),
              "The movie " + small +
                  " has pictures of another size or bit depth than the original " + Original() +
                  " from frame 0 on: every movie of a ladder must have the "
                  "original's picture size and bit depth.");
  }
}

// 16x8 uncompressed pictures that stray from the original's by up to `noise`,
// key frames every ten frames, and frames stored damaged (too short to be a
// picture).
void WriteMovie(const std::string& path, int noise, const std::vector<int>& damaged) {
  std::vector<std::vector<uint8_t>> frames;
  std::vector<bool> keys;
  for (int f = 0; f < 60; ++f) {
    // A row takes 16 * 3 = 48 bytes, already a multiple of four, so the rows need no padding.
    std::vector<uint8_t> picture(16 * 8 * 3);
    for (size_t i = 0; i < picture.size(); ++i) {
      int stray = noise ? int((f * 7 + i * 13 + f * i) % size_t(noise + 1)) : 0;
      // Clamping keeps the stray from wrapping around: 250 + 18 becomes 255, an error of 5, where
      // a wrapped byte would be 12 and far off.
      picture[i] = uint8_t(std::min(255, int((f * 37 + i * 11) & 0xFF) + stray));
    }
    // The frame keeps its place and its key flag, and only its data becomes unusable.
    if (std::count(damaged.begin(), damaged.end(), f)) picture.resize(5);
    frames.push_back(std::move(picture));
    keys.push_back(f % 10 == 0);
  }
  test::WriteUncompressedAvi(path, 16, 8, 24, frames, keys);
}

TEST(LadderMeasureDamage, DamagedFramesAreLostAndToldInFrameOrderAtEveryThreadCount) {
  TempDir dir;
  WriteMovie(dir.File("original.avi"), 0, {37, 51});
  // Frames 10 and 40 are key frames, so damage also falls on the start of an interval. Together
  // with the original's two frames this makes 2 + 2 + 0 + 1 + 2 = 7 messages.
  const std::vector<std::vector<int>> damaged = {{6, 40}, {}, {52}, {10, 11}};
  std::vector<std::unique_ptr<CAVIFile>> movies;
  LadderMeasuring run;
  for (size_t m = 0; m < damaged.size(); ++m) {
    std::string path = dir.File("movie_q" + std::to_string(m) + ".avi");
    WriteMovie(path, 3 + 5 * int(m), damaged[m]);
    // The file object lives on the heap, so the pointer stored in run stays valid when the vector
    // grows.
    movies.push_back(std::make_unique<CAVIFile>());
    ASSERT_TRUE(movies.back()->Open(path));
    run.movies.push_back(movies.back().get());
  }
  CAVIFile original;
  ASSERT_TRUE(original.Open(dir.File("original.avi")));
  run.original = &original;
  std::vector<std::pair<int, int>> bounds = LadderIntervals(run.movies);
  // Key frames every ten of 60 frames give six intervals; the damaged frames do not change that.
  ASSERT_EQ(bounds.size(), 6u);

  std::optional<LadderMeasurement> first;
  std::vector<std::string> firstMessages;
  for (int threads : {1, 3, 8}) {
    // A new sink for each thread count keeps the messages apart. It dies with the iteration, so
    // run.messages is set again each time.
    test::RecordingSink sink;
    run.messages = &sink;
    run.threads = threads;
    Result<LadderMeasurement> measured = MeasureLadder(run, bounds);
    ASSERT_TRUE(measured) << measured.message();
    // The first pass, with one thread, becomes the reference for values and messages.
    if (!first) {
      first = *measured;
      firstMessages = sink.texts;
      continue;
    }
    EXPECT_TRUE(SameValues(*first, *measured)) << threads << " threads";
    EXPECT_EQ(sink.texts, firstMessages) << threads << " threads";
  }
  // One message for each damaged frame of a movie, and of the original.
  EXPECT_EQ(firstMessages.size(), 7u);
  const LadderMeasurement& m = *first;
  // Frame 37 of the original has no picture: not compared.
  EXPECT_EQ(m.intervals[3].frames, 9);
  EXPECT_EQ(m.intervals[0].movies[0].psnrMin, 0);  // frame 6 lost
  EXPECT_EQ(m.intervals[1].movies[3].psnrMin, 0);  // frames 10 and 11 lost
  // This movie has no damage and strays by at most 8, which gives roughly 30 dB or better, so 20
  // leaves ample room.
  EXPECT_GT(m.intervals[1].movies[1].psnrMin, 20);
  // A lost frame counts as far from the original as a picture can be.
  EXPECT_GE(m.intervals[1].movies[3].squares, 2u * 255 * 255 * uint64_t(m.lumaPixels));
}

}  // namespace
}  // namespace zembrel
