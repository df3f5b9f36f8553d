// The measuring run: three movies decoded frame by frame and compared, the
// oracle file written, every interval decided on the way.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <thread>

#include "media/messages.h"
#include "oracle/measuring_plan.h"
#include "oracle/oracle.h"
#include "support/job_threads_support.h"
#include "support/oracle_support.h"
#include "support/recording_sink.h"
#include "support/test_support.h"

namespace zembrel {
namespace {

using test::BytesToDoubles;
using test::Ffmpeg;
using test::Quote;
using test::ReadFileBytes;
using test::RecordingOracleHost;
using test::TempDir;

// Runs COracle::Initialise on three generated movies and checks the qualities, the oracle file,
// the rows and the progress it yields. A test writes LOW, FAST and ORIGINAL into a temporary
// folder, sets the host and the thread count, opens the movies and then starts the run. The
// recording host keeps one ordered log of calls, into which LoggingSink can mix the media
// messages, while CountingThreads counts started threads and passed pause points and can hold
// them. The later tests compare runs at several thread counts, or paused and unpaused, and demand
// identical logs and files.
const char kBufferSizeInvalid[] =
    "Oracle Error: Buffer Size Invalid! This error happens, if one of the AVIs (Original, Low or "
    "Fast) is not compatible with the others. To remove this problem, you have to change the "
    "AVIs, that they all have the same color-bits (for example 24 bits).\r\n\r\nExample: You get "
    "this error, if your original AVI is at 15 bit and your low AVI at 24 bit. Try to re-encode "
    "the original as 24 bit.";

// Threads of this process; a run must leave none of its own behind.
size_t ThreadCount() {
  auto tasks = std::filesystem::directory_iterator("/proc/self/task");
  return size_t(std::distance(begin(tasks), end(tasks)));
}

// A sanitizer's own thread, started at any time, is not the run's.
void ExpectNoThreadLeft(size_t before) {
  size_t now = ThreadCount();
  EXPECT_GE(now + test::kSanitizerThreads, before);
  EXPECT_LE(now, before + test::kSanitizerThreads);
}

// 8x4 pictures at 24 bits: every byte of frame i is base + i.
std::vector<std::vector<uint8_t>> Frames(int count, int base, int bitCount = 24) {
  std::vector<std::vector<uint8_t>> frames;
  // The size follows the depth: 96 bytes at 24 bits, 64 at 16, which is what makes a 16-bit LOW
  // movie incompatible.
  for (int i = 0; i < count; ++i) frames.emplace_back(8 * 4 * bitCount / 8, uint8_t(base + i));
  return frames;
}

std::vector<bool> KeysEvery(int count, int every) {
  std::vector<bool> keys(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) keys[size_t(i)] = i % every == 0;
  return keys;
}

// Every behaviour holds at one measuring thread, at two and at many.
class OracleMeasure : public ::testing::TestWithParam<int> {
 protected:
  OracleMeasure() {
    oracle.host = &host;
    oracle.threads = &threads;
    oracle.threadCount = GetParam();
  }

  // LOW is ORIGINAL + 1 in every byte and FAST ORIGINAL + 3: 96 and 288 per frame.
  void WriteMovies(int lowFrames, int fastFrames, int originalFrames, int lowBits = 24) {
    // The bases 11, 13 and 10 set the differences: 96 bytes off by 1 make 96, off by 3 make 288.
    // LOW has a key every 12 frames, so 30 frames divide into 12, 12 and 6.
    test::WriteUncompressedAvi(low, 8, 4, lowBits, Frames(lowFrames, 11, lowBits),
                               KeysEvery(lowFrames, 12));
    test::WriteUncompressedAvi(fast, 8, 4, 24, Frames(fastFrames, 13), KeysEvery(fastFrames, 12));
    test::WriteUncompressedAvi(original, 8, 4, 24, Frames(originalFrames, 10),
                               KeysEvery(originalFrames, 1));
    OpenMovies();
  }

  void OpenMovies() {
    ASSERT_TRUE(oracle.lowMovie.Open(low));
    ASSERT_TRUE(oracle.fastMovie.Open(fast));
    ASSERT_TRUE(oracle.originalMovie.Open(original));
  }

  std::vector<std::pair<double, double>> Qualities() const {
    std::vector<std::pair<double, double>> q;
    for (auto& record : oracle.Intervals()) q.emplace_back(record->qualityLow, record->qualityFast);
    return q;
  }

  // The folder comes first because the paths below are built from it; the oracle comes last, so
  // that it is destroyed before the host and the threads it points to.
  TempDir dir;
  std::string low = dir.File("low.avi");
  std::string fast = dir.File("fast.avi");
  std::string original = dir.File("original.avi");
  std::string oracleFile = dir.File("low_oracle.dat");
  RecordingOracleHost host;
  test::CountingThreads threads;
  COracle oracle;
};

INSTANTIATE_TEST_SUITE_P(Threads, OracleMeasure, ::testing::Values(1, 2, 8));

TEST_P(OracleMeasure, MeasuresEveryFrameAndWritesEachPairTwice) {
  WriteMovies(30, 30, 30);
  size_t processThreads = ThreadCount();
  EXPECT_TRUE(oracle.Initialise(oracleFile));
  ExpectNoThreadLeft(processThreads);
  EXPECT_FALSE(oracle.failed);
  EXPECT_EQ(Qualities(), (std::vector<std::pair<double, double>>{{96, 288}, {96, 288}, {96, 288}}));
  std::vector<double> file = BytesToDoubles(ReadFileBytes(oracleFile));
  EXPECT_EQ(file, (std::vector<double>{96, 288, 96, 288, 96, 288, 96, 288, 96, 288, 96, 288}));
  EXPECT_EQ(host.RowsText(), "LOW 0-30");
  // Every frame passed a pause point where it was measured, and every thread
  // the run started has ended.
  EXPECT_GE(threads.Passes(), 30);
  EXPECT_EQ(threads.Entered(), threads.Left());
  EXPECT_EQ(host.Statuses().back(), "Waiting!");
  EXPECT_TRUE(host.Messages().empty());
}

TEST_P(OracleMeasure, ReportsEveryFrameItCompares) {
  WriteMovies(30, 30, 30);
  oracle.oracleValue = -70;  // R = -66.7: FAST
  oracle.comparisonValue = 0;
  ASSERT_TRUE(oracle.Initialise(oracleFile));
  // The number in the text is the frame counted from 0, though it reads like an interval: 13 *
  // 10000 / 30 gives 4333. The search wants the three calls next to each other.
  std::vector<std::string> frame13 = {"position 4333", "percent 43 %",
                                      "status Asking Oracle for intervall 13 of 30 ...   "};
  EXPECT_NE(std::search(host.calls.begin(), host.calls.end(), frame13.begin(), frame13.end()),
            host.calls.end());
  EXPECT_EQ(host.RowsText(), "FAST 0-30");
  EXPECT_EQ(host.Positions().back(), 10000);
}

TEST_P(OracleMeasure, AFrameAMovieCannotDecodeAddsNothingAndIsToldInFrameOrder) {
  WriteMovies(30, 25, 20);
  ASSERT_TRUE(oracle.Initialise(oracleFile));
  EXPECT_FALSE(oracle.failed);
  // 12-24 has ORIGINAL frames 12..19 only; 24-30 none.
  EXPECT_EQ(Qualities(), (std::vector<std::pair<double, double>>{{96, 288}, {64, 192}, {0, 0}}));
  std::vector<std::string> seen;
  for (const std::string& call : host.calls) {
    if (call.rfind("status Asking", 0) == 0) {
      int frame = std::stoi(call.substr(strlen("status Asking Oracle for intervall ")));
      if (frame >= 19) seen.push_back(std::to_string(frame));
    } else if (call.rfind("media ", 0) == 0) {
      EXPECT_NE(call.find("No Bitmap decoded!"), std::string::npos) << call;
      seen.push_back(call.find(fast) != std::string::npos       ? "fast"
                     : call.find(original) != std::string::npos ? "original"
                                                                : call);
    }
  }
  std::vector<std::string> want = {"19"};
  for (int f = 20; f < 30; ++f) {
    want.push_back(std::to_string(f));
    if (f >= 25) want.push_back("fast");
    want.push_back("original");
  }
  EXPECT_EQ(seen, want);
}

TEST_P(OracleMeasure, PicturesOfDifferentSizesEndTheRunAndDeleteTheFile) {
  WriteMovies(30, 30, 30, 16);
  size_t processThreads = ThreadCount();
  EXPECT_TRUE(oracle.Initialise(oracleFile));
  ExpectNoThreadLeft(processThreads);
  EXPECT_TRUE(oracle.failed);
  EXPECT_EQ(host.Messages(), std::vector<std::string>{kBufferSizeInvalid});
  EXPECT_FALSE(std::filesystem::exists(oracleFile));
  EXPECT_TRUE(host.rows.empty());
  EXPECT_EQ(threads.Entered(), threads.Left());
  // Nothing was reused: the next run measures again and fails again.
  host.Clear();
  EXPECT_TRUE(oracle.Initialise(oracleFile));
  EXPECT_EQ(host.Messages().size(), 1u);
}

TEST_P(OracleMeasure, AFileWithTooFewValuesIsMeasuredAgain) {
  WriteMovies(30, 30, 30);
  test::WriteFileBytes(oracleFile, test::DoublesToBytes({1, 2, 3, 4, 5}));
  EXPECT_TRUE(oracle.Initialise(oracleFile));
  EXPECT_FALSE(oracle.failed);
  EXPECT_EQ(host.Messages().size(), 1u);
  EXPECT_EQ(BytesToDoubles(ReadFileBytes(oracleFile)),
            (std::vector<double>{96, 288, 96, 288, 96, 288, 96, 288, 96, 288, 96, 288}));
}

TEST_P(OracleMeasure, AFailedWriteEndsTheRunWithAMessage) {
  WriteMovies(30, 30, 30);
  // On Linux, writes to this device fail with no space left. The name is a device, not a file of
  // the run, so the failure must not remove it.
  EXPECT_TRUE(oracle.Initialise("/dev/full"));
  EXPECT_TRUE(oracle.failed);
  EXPECT_EQ(host.Messages(), std::vector<std::string>{"Oracle Error: Could not write the oracle "
                                                      "file /dev/full: No space left on device."});
  EXPECT_TRUE(host.rows.empty());
  EXPECT_TRUE(std::filesystem::exists("/dev/full"));
}

TEST_P(OracleMeasure, AnExistingFileIsReusedWithoutDecoding) {
  WriteMovies(30, 30, 30);
  ASSERT_TRUE(oracle.Initialise(oracleFile));
  std::vector<uint8_t> written = ReadFileBytes(oracleFile);
  std::filesystem::remove(original);
  oracle.originalMovie.Discard();
  host.Clear();
  int passes = threads.Passes();
  EXPECT_FALSE(oracle.Initialise(oracleFile));
  EXPECT_FALSE(oracle.failed);
  EXPECT_EQ(threads.Passes(), passes);
  EXPECT_EQ(Qualities(), (std::vector<std::pair<double, double>>{{96, 288}, {96, 288}, {96, 288}}));
  EXPECT_EQ(ReadFileBytes(oracleFile), written);
}

// Movies made by ffmpeg from one source at two settings, against the same
// pictures decoded by the ffmpeg command line.
class OracleMeasureRealMovies : public OracleMeasure {
 protected:
  static constexpr int kWidth = 64, kHeight = 48, kFrames = 60;

  void MakeMovies() {
    std::string source = "-f lavfi -i testsrc2=size=64x48:rate=25 ";
    Ffmpeg(source + "-frames:v 60 -c:v rawvideo -pix_fmt bgr24 " + Quote(original));
    Ffmpeg(source +
           "-f lavfi -i sine=frequency=440:sample_rate=22050 -t 2.4 -c:v msmpeg4 "
           "-vtag DIV3 -q:v 10 -g 12 -c:a pcm_s16le " +
           Quote(low));
    Ffmpeg(source + "-frames:v 60 -c:v msmpeg4 -vtag DIV3 -q:v 3 -g 12 " + Quote(fast));
    ASSERT_EQ(test::ProbeKeyFrames(low), (std::vector<int>{0, 12, 24, 36, 48}));
    ASSERT_EQ(test::ProbeKeyFrames(fast), test::ProbeKeyFrames(low));
    OpenMovies();
  }
};

// Tests are registered per fixture class, so this one needs its own instantiation; the tests of
// its base class do not run again here.
INSTANTIATE_TEST_SUITE_P(Threads, OracleMeasureRealMovies, ::testing::Values(1, 8));

TEST_P(OracleMeasureRealMovies, QualitiesAreTheMeanFrameDifferencesFfmpegsPicturesGive) {
  MakeMovies();
  auto lowFrames = test::DecodeBgr24WithFfmpeg(low, kWidth, kHeight);
  auto fastFrames = test::DecodeBgr24WithFfmpeg(fast, kWidth, kHeight);
  auto originalFrames = test::DecodeBgr24WithFfmpeg(original, kWidth, kHeight);
  ASSERT_EQ(lowFrames.size(), size_t(kFrames));
  ASSERT_EQ(fastFrames.size(), size_t(kFrames));
  ASSERT_EQ(originalFrames.size(), size_t(kFrames));

  ASSERT_TRUE(oracle.Initialise(oracleFile));
  ASSERT_FALSE(oracle.failed);
  ASSERT_EQ(oracle.Intervals().size(), 5u);
  std::vector<double> pairs;
  for (auto& record : oracle.Intervals()) {
    EXPECT_EQ(record->endFrame - record->startFrame, 12);
    double n = record->endFrame - record->startFrame;
    double wantLow = 0, wantFast = 0;
    for (int f = record->startFrame; f < record->endFrame; ++f) {
      int64_t sumLow = 0, sumFast = 0;
      for (size_t i = 0; i < originalFrames[size_t(f)].size(); ++i) {
        int o = originalFrames[size_t(f)][i];
        sumLow += std::abs(lowFrames[size_t(f)][i] - o);
        sumFast += std::abs(fastFrames[size_t(f)][i] - o);
      }
      // Divides each frame's whole-number sum before adding, in frame order. Adding first and
      // dividing once could round differently, and the comparison below is exact.
      wantLow += double(sumLow) / n;
      wantFast += double(sumFast) / n;
    }
    EXPECT_EQ(record->qualityLow, wantLow) << "interval at " << record->startFrame;
    EXPECT_EQ(record->qualityFast, wantFast) << "interval at " << record->startFrame;
    EXPECT_GT(record->qualityLow, record->qualityFast);  // q 10 is coarser than q 3
    // 12 frames at 25 fps are 480 ms: 10584 samples of 2 bytes.
    EXPECT_EQ(record->audioBytes, 21168);
    EXPECT_EQ(record->lowVideoBytes, [&] {
      int bytes = 0;
      auto packets = test::ProbePackets(low, 0);
      for (int f = record->startFrame; f < record->endFrame; ++f)
        bytes += int(packets[size_t(f)].size);
      return bytes;
    }());
    pairs.push_back(record->qualityLow);
    pairs.push_back(record->qualityFast);
  }
  std::vector<double> file = BytesToDoubles(ReadFileBytes(oracleFile));
  ASSERT_EQ(file.size(), 20u);
  EXPECT_EQ(std::vector<double>(file.begin(), file.begin() + 10), pairs);
  EXPECT_EQ(std::vector<double>(file.begin() + 10, file.end()), pairs);
  // With no bias the better FAST encoding wins every interval.
  EXPECT_EQ(host.RowsText(), "FAST 0-60");
}

TEST_P(OracleMeasureRealMovies, BitDepthsThatDifferEndTheRun) {
  struct Case {
    // LOW differs from the other two in each case, once shallower and once deeper.
    const char* originalFormat;
    const char* lowFormat;
  } cases[] = {{"bgr24", "rgb555le"}, {"rgb555le", "bgr24"}};
  for (const Case& c : cases) {
    std::string source = "-f lavfi -i testsrc=size=64x48:rate=25 -frames:v 10 -c:v rawvideo ";
    Ffmpeg(source + "-pix_fmt " + c.originalFormat + " " + Quote(original));
    Ffmpeg(source + "-pix_fmt " + c.lowFormat + " " + Quote(low));
    Ffmpeg(source + "-pix_fmt " + c.originalFormat + " " + Quote(fast));
    OpenMovies();
    host.Clear();
    EXPECT_TRUE(oracle.Initialise(oracleFile)) << c.lowFormat;
    EXPECT_TRUE(oracle.failed) << c.lowFormat;
    EXPECT_EQ(host.Messages(), std::vector<std::string>{kBufferSizeInvalid}) << c.lowFormat;
    EXPECT_FALSE(std::filesystem::exists(oracleFile)) << c.lowFormat;
  }
}

// How one movie of a case is made: 16x8 pictures whose bytes stray from the
// original's by up to `noise`, key frames (none given: every frame), and frames
// stored damaged (too short to be a picture).
struct MovieRecipe {
  int frames = 90;
  std::vector<int> keys;
  int noise = 0;
  int bitCount = 24;
  std::vector<int> damaged;
};

// A picture has 384 bytes at 24 bits and 256 at 16.
constexpr int kWidth = 16, kHeight = 8;

void WriteRecipe(const std::string& path, const MovieRecipe& recipe) {
  size_t bytes = size_t(kWidth * kHeight * recipe.bitCount / 8);
  std::vector<std::vector<uint8_t>> frames;
  // Without a key list every frame starts out as a key; with one, only the listed frames are.
  std::vector<bool> keys(size_t(recipe.frames), recipe.keys.empty());
  for (int k : recipe.keys) keys[size_t(k)] = true;
  for (int f = 0; f < recipe.frames; ++f) {
    std::vector<uint8_t> picture(bytes);
    for (size_t i = 0; i < bytes; ++i) {
      // Depends only on frame and byte, so all movies of a case share it and a recipe without
      // noise equals the original. Byte 2 of frame 1 is 37 + 22 = 59.
      int original = int((f * 37 + i * 11) & 0xFF);
      // Noise is added, never subtracted, and repeats exactly from run to run. With noise 9, byte
      // 2 of frame 1 strays by (7 + 26 + 2) % 10 = 5, giving 64; the cap at 255 keeps the sum from
      // wrapping.
      int stray = recipe.noise ? int((f * 7 + i * 13 + f * i) % size_t(recipe.noise + 1)) : 0;
      picture[i] = uint8_t(std::min(255, original + stray));
    }
    // Shortened, not left out, so that later frames keep their numbers and key flags.
    if (std::count(recipe.damaged.begin(), recipe.damaged.end(), f)) picture.resize(5);
    frames.push_back(std::move(picture));
  }
  test::WriteUncompressedAvi(path, kWidth, kHeight, recipe.bitCount, frames, keys);
}

MovieRecipe Movie(int frames, std::vector<int> keys = {}, int noise = 0, int bitCount = 24,
                  std::vector<int> damaged = {}) {
  return {frames, std::move(keys), noise, bitCount, std::move(damaged)};
}

struct AcrossThreadsCase {
  const char* name;
  MovieRecipe low, fast, original;
  // Whether intervals are measured apart at more than one thread.
  bool apart;
};

// Gives intervals of 5, 1, 14, 13, 1, 16, 21, 18 and 1 frames, so single-frame ones lie among long
// ones and at the end.
const std::vector<int> kUnevenKeys = {0, 5, 6, 20, 33, 34, 50, 71, 89};
// Used for FAST against uneven LOW keys: the division follows LOW, so some of FAST's keys fall
// inside intervals.
const std::vector<int> kEveryTen = {0, 10, 20, 30, 40, 50, 60, 70, 80};
const std::vector<int> kEveryTwelve = {0, 12, 24};

// Includes from but not to: 12, 30 gives 12 to 29, the whole tail of a 30-frame movie.
std::vector<int> FrameRange(int from, int to) {
  std::vector<int> frames;
  for (int f = from; f < to; ++f) frames.push_back(f);
  return frames;
}

// The order matters: a later test takes the fifth entry by its index, 4.
const AcrossThreadsCase kAcrossThreads[] = {
    {"intervals of different lengths", Movie(90, kUnevenKeys, 9), Movie(90, kEveryTen, 4),
     Movie(90), true},
    {"damaged frames, one at the start of an interval", Movie(90, kUnevenKeys, 9, 24, {6, 40}),
     Movie(90, kEveryTen, 4, 24, {52}), Movie(90, {}, 0, 24, {37, 71}), true},
    {"movies shorter than the LOW movie", Movie(90, kUnevenKeys, 9), Movie(80, kEveryTen, 4),
     Movie(70), true},
    {"pictures of different sizes", Movie(90, kUnevenKeys, 9, 16), Movie(90, kEveryTen, 4),
     Movie(90), true},
    // Frame 14 is FAST's first picture, and the only one of its interval:
    // only what frames 0..11 showed makes its size differ.
    {"sizes that differ only with what earlier intervals showed",
     Movie(30, kEveryTwelve, 9, 24, FrameRange(12, 30)),
     Movie(30, kEveryTwelve, 4, 16, FrameRange(0, 14)), Movie(30, {}, 0, 24, FrameRange(12, 30)),
     true},
    {"a single interval", Movie(90, {0}, 9), Movie(90, kEveryTen, 4), Movie(90), false},
};

// How a run of `oracle` shares its intervals among threads.
MeasuringPlan PlanOf(COracle& oracle, int threadCount) {
  std::vector<std::pair<int, int>> bounds;
  for (auto& record : oracle.Intervals()) bounds.emplace_back(record->startFrame, record->endFrame);
  std::array<CAVIStream*, 3> streams;
  CAVIFile* movies[] = {&oracle.lowMovie, &oracle.fastMovie, &oracle.originalMovie};
  for (int m = 0; m < 3; ++m) streams[m] = movies[m]->GetStream(movies[m]->GetFirstVideo());
  int length = streams[0]->GetLength();
  return PlanMeasuring(bounds, streams, length, JobThreadCount(threadCount));
}

// The threads that plan starts.
int ThreadsOf(const MeasuringPlan& plan, int threadCount) {
  // In frame order, three threads are started, or none when only one is allowed. Otherwise there
  // are the measuring threads plus three for each span decoded ahead: 2 threads and 4 spans make 2
  // + 3 * 4 = 14.
  if (plan.inOrder) return threadCount > 1 ? 3 : 0;
  return int(plan.threads + (plan.decodeAhead ? 3 * plan.spans.size() : 0));
}

struct RunResult {
  std::vector<std::string> calls;
  std::vector<std::pair<double, double>> qualities;
  // Each interval's PSNR and SSIM sums and PSNR minimum, LOW then FAST.
  std::vector<std::array<double, 6>> metrics;
  std::vector<uint8_t> metricsFile;
  bool failed = false;
  bool fileExists = false;
  std::vector<uint8_t> file;
  int threadsEntered = 0;
  int threadsPlanned = 0;
  bool apart = false;
  bool decodeAhead = false;
};

// Measures low.avi, fast.avi and original.avi in `dir` with `threadCount`
// threads, into an oracle file of that count's own.
RunResult MeasureWithThreads(TempDir& dir, int threadCount) {
  RecordingOracleHost host;
  test::CountingThreads threads;
  COracle oracle;
  oracle.host = &host;
  oracle.threads = &threads;
  oracle.threadCount = threadCount;
  EXPECT_TRUE(oracle.lowMovie.Open(dir.File("low.avi")));
  EXPECT_TRUE(oracle.fastMovie.Open(dir.File("fast.avi")));
  EXPECT_TRUE(oracle.originalMovie.Open(dir.File("original.avi")));
  std::string file = dir.File("oracle" + std::to_string(threadCount) + ".dat");
  RunResult result;
  { EXPECT_TRUE(oracle.Initialise(file)); }
  result.calls = host.calls;
  for (auto& record : oracle.Intervals())
    result.qualities.emplace_back(record->qualityLow, record->qualityFast);
  for (auto& record : oracle.Intervals()) {
    const IntervalMetrics& m = record->metrics;
    result.metrics.push_back({m.low.psnrSum, m.low.psnrMin, m.low.ssimSum, m.fast.psnrSum,
                              m.fast.psnrMin, m.fast.ssimSum});
  }
  if (std::filesystem::exists(oracle.MetricsFileName()))
    result.metricsFile = ReadFileBytes(oracle.MetricsFileName());
  result.failed = oracle.failed;
  result.fileExists = std::filesystem::exists(file);
  if (result.fileExists) result.file = ReadFileBytes(file);
  result.threadsEntered = threads.Entered();
  MeasuringPlan plan = PlanOf(oracle, threadCount);
  result.threadsPlanned = ThreadsOf(plan, threadCount);
  result.apart = !plan.inOrder;
  result.decodeAhead = plan.decodeAhead;
  EXPECT_EQ(threads.Entered(), threads.Left());
  return result;
}

// A run at more threads gave what one thread gave: the same calls, doubles and
// files; it started the threads its plan names, fewer when it failed.
void ExpectWhatOneThreadGave(const RunResult& many, const RunResult& one) {
  EXPECT_EQ(many.calls, one.calls);
  EXPECT_EQ(many.qualities, one.qualities);
  EXPECT_EQ(many.metrics, one.metrics);
  EXPECT_EQ(many.metricsFile, one.metricsFile);
  EXPECT_EQ(many.failed, one.failed);
  EXPECT_EQ(many.fileExists, one.fileExists);
  EXPECT_EQ(many.file, one.file);
  // A run that fails ends before every span has started.
  if (many.failed)
    EXPECT_LE(many.threadsEntered, many.threadsPlanned);
  else
    EXPECT_EQ(many.threadsEntered, many.threadsPlanned);
}

// The same movies measured at every thread count give what one thread gives:
// the same calls to the window in the same order (progress, texts, messages,
// rows), the same doubles and the same oracle and metrics files, byte for byte.
TEST(OracleMeasureAcrossThreads, EveryThreadCountGivesWhatOneThreadGives) {
  std::set<bool> ways;  // decoded ahead or not
  for (const AcrossThreadsCase& c : kAcrossThreads) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteRecipe(dir.File("low.avi"), c.low);
    WriteRecipe(dir.File("fast.avi"), c.fast);
    WriteRecipe(dir.File("original.avi"), c.original);
    RunResult one = MeasureWithThreads(dir, 1);
    EXPECT_EQ(one.threadsEntered, 0);
    if (!one.failed) {
      EXPECT_TRUE(std::any_of(one.metrics.begin(), one.metrics.end(),
                              [](const std::array<double, 6>& m) { return m[0] > 0; }));
    }
    ASSERT_FALSE(one.calls.empty());
    for (int threadCount : {2, 3, 8}) {
      SCOPED_TRACE(threadCount);
      RunResult many = MeasureWithThreads(dir, threadCount);
      ExpectWhatOneThreadGave(many, one);
      EXPECT_EQ(many.apart, c.apart);
      if (many.apart) ways.insert(many.decodeAhead);
    }
  }
  EXPECT_EQ(ways.size(), 2u) << "spans measured whole and with their movies decoded ahead";
}

// MPEG-4 with B-frames, stored in decoding order (ffmpeg's mpeg4) or packed
// (libxvid), and H.264 with open GOPs: B-frames after a key frame show before
// it. Spans start where the VOP headers or the NAL units say decoding must
// start; the run gives what one thread gives, measuring apart at more than one.
TEST(OracleMeasureAcrossThreads, BFramesAreMeasuredApartAsOneThreadMeasuresThem) {
  struct Case {
    const char* name;
    const char* low;
    const char* fast;
  } cases[] = {
      {"mpeg4", "-c:v mpeg4 -vtag XVID -bf 2 -q:v 12", "-c:v mpeg4 -vtag XVID -bf 2 -q:v 3"},
      {"libxvid packed", "-c:v libxvid -bf 2 -q:v 12", "-c:v libxvid -bf 2 -q:v 3"},
      {"h264 open gop", "-c:v libx264 -bf 2 -qp 40 -x264-params open-gop=1 -vtag H264",
       "-c:v libx264 -bf 2 -qp 20 -x264-params open-gop=1 -vtag H264"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string source = "-f lavfi -i testsrc2=size=32x24:rate=25 -frames:v 240 ";
    std::string gops = " -g 12 -sc_threshold 1000000000 ";
    Ffmpeg(source + "-c:v rawvideo -pix_fmt bgr24 " + Quote(dir.File("original.avi")));
    Ffmpeg(source + c.low + gops + Quote(dir.File("low.avi")));
    Ffmpeg(source + c.fast + gops + Quote(dir.File("fast.avi")));
    RunResult one = MeasureWithThreads(dir, 1);
    ASSERT_FALSE(one.failed);
    ASSERT_GT(one.qualities.size(), 10u);
    for (int threadCount : {2, 8}) {
      SCOPED_TRACE(threadCount);
      RunResult many = MeasureWithThreads(dir, threadCount);
      EXPECT_TRUE(many.apart);
      ExpectWhatOneThreadGave(many, one);
    }
  }
}

// Bytes of LOW's key frame 50 replaced, from `from` bytes into the frame on:
// the picture it gives (and those after it) must not depend on what the
// thread measuring it decoded before.
void DamageKeyFrame(const std::string& path, int64_t from, int every) {
  std::vector<test::ProbePacket> packets = test::ProbePackets(path, 0);
  ASSERT_GT(packets.size(), 50u);
  ASSERT_TRUE(packets[50].key);
  std::vector<uint8_t> bytes = ReadFileBytes(path);
  std::mt19937 random(50);
  for (int64_t i = packets[50].pos + from; i < packets[50].pos + packets[50].size; i += every)
    bytes[size_t(i)] = uint8_t(random());
  test::WriteFileBytes(path, bytes);
}

// DIV3 whose damaged key frame skips its extension header, so that the
// rounding of the frames after it would come from the frames before; MPEG-4
// whose damage the decoder conceals and reports. Either way the oracle and
// metrics files are those of one thread at every count and in every run.
TEST(OracleMeasureAcrossThreads, ADamagedKeyFrameGivesTheSameFilesAtEveryThreadCount) {
  struct Case {
    const char* name;
    const char* low;
    const char* fast;
    int from, every;
    bool told;  // the decoder reports the damage: frames 50..74 are undecodable
  } cases[] = {
      {"div3", "-c:v msmpeg4 -vtag DIV3 -q:v 10", "-c:v msmpeg4 -vtag DIV3 -q:v 3", 40, 9, false},
      {"mpeg4", "-c:v mpeg4 -vtag XVID -q:v 10", "-c:v mpeg4 -vtag XVID -q:v 3", 200, 7, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string source = "-f lavfi -i testsrc2=size=64x48:rate=25 -frames:v 150 ";
    std::string gops = " -g 25 -sc_threshold 1000000000 ";
    Ffmpeg(source + "-c:v rawvideo -pix_fmt bgr24 " + Quote(dir.File("original.avi")));
    Ffmpeg(source + c.low + gops + Quote(dir.File("low.avi")));
    Ffmpeg(source + c.fast + gops + Quote(dir.File("fast.avi")));
    DamageKeyFrame(dir.File("low.avi"), c.from, c.every);
    RunResult one = MeasureWithThreads(dir, 1);
    ASSERT_FALSE(one.failed);
    ASSERT_EQ(one.qualities.size(), 6u);
    size_t told = size_t(std::count_if(one.calls.begin(), one.calls.end(), [](auto& call) {
      return call.find("frame 50: the picture is damaged") != std::string::npos;
    }));
    EXPECT_EQ(told, c.told ? 25u : 0u);
    for (int threadCount : {2, 15, 15, 15}) {
      SCOPED_TRACE(threadCount);
      std::filesystem::remove(dir.File("oracle" + std::to_string(threadCount) + ".dat"));
      std::filesystem::remove(dir.File("oracle" + std::to_string(threadCount) + ".dat.metrics"));
      RunResult many = MeasureWithThreads(dir, threadCount);
      ExpectWhatOneThreadGave(many, one);
    }
  }
}

TEST(OracleMeasureAcrossThreads, SizesThatDifferOnlyInFrameOrderEndTheRunThere) {
  const AcrossThreadsCase& c = kAcrossThreads[4];
  TempDir dir;
  WriteRecipe(dir.File("low.avi"), c.low);
  WriteRecipe(dir.File("fast.avi"), c.fast);
  WriteRecipe(dir.File("original.avi"), c.original);
  RecordingOracleHost host;
  COracle oracle;
  oracle.host = &host;
  oracle.threadCount = 3;
  ASSERT_TRUE(oracle.lowMovie.Open(dir.File("low.avi")));
  ASSERT_TRUE(oracle.fastMovie.Open(dir.File("fast.avi")));
  ASSERT_TRUE(oracle.originalMovie.Open(dir.File("original.avi")));
  EXPECT_TRUE(oracle.Initialise(dir.File("oracle.dat")));
  EXPECT_TRUE(oracle.failed);
  EXPECT_EQ(host.Messages(), std::vector<std::string>{kBufferSizeInvalid});
  EXPECT_EQ(host.Statuses().back(), "Asking Oracle for intervall 14 of 30 ...   ");
  // The first interval whole, nothing of the second before frame 14, the third untouched.
  ASSERT_EQ(oracle.Intervals().size(), 3u);
  EXPECT_GT(oracle.Intervals().front()->qualityLow, 0);
  EXPECT_EQ(oracle.Intervals().front()->qualityFast, 0);
  for (auto it = std::next(oracle.Intervals().begin()); it != oracle.Intervals().end(); ++it)
    EXPECT_EQ(std::make_pair((*it)->qualityLow, (*it)->qualityFast), std::make_pair(0.0, 0.0));
  EXPECT_FALSE(std::filesystem::exists(dir.File("oracle.dat")));
}

// Pause holds every thread of the run at its next frame: none passes a pause
// point, so none measures, until the run is resumed, which then ends as an
// unpaused run does.
class OracleMeasurePause : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    // Four spans: each thread has one to measure from the start.
    WriteRecipe(dir.File("low.avi"), Movie(90, {0, 20, 45, 70}, 9));
    WriteRecipe(dir.File("fast.avi"), Movie(90, {0, 20, 45, 70}, 4));
    WriteRecipe(dir.File("original.avi"), Movie(90));
    Open(plain);
    plain.host = &plainHost;
    plain.threadCount = GetParam();
    ASSERT_TRUE(plain.Initialise(dir.File("plain.dat")));
  }
  void Open(COracle& oracle) {
    ASSERT_TRUE(oracle.lowMovie.Open(dir.File("low.avi")));
    ASSERT_TRUE(oracle.fastMovie.Open(dir.File("fast.avi")));
    ASSERT_TRUE(oracle.originalMovie.Open(dir.File("original.avi")));
  }
  // The paused run, once resumed, ends as the plain one did.
  void ExpectTheSameEnd(std::thread& run, COracle& oracle, RecordingOracleHost& host) {
    threads.Resume();
    run.join();
    EXPECT_FALSE(oracle.failed);
    EXPECT_EQ(host.calls, plainHost.calls);
    EXPECT_EQ(ReadFileBytes(dir.File("paused.dat")), ReadFileBytes(dir.File("plain.dat")));
    EXPECT_EQ(threads.Entered(), threads.Left());
  }

  TempDir dir;
  RecordingOracleHost plainHost;
  COracle plain;
  test::CountingThreads threads;
};

INSTANTIATE_TEST_SUITE_P(Threads, OracleMeasurePause, ::testing::Values(1, 2, 8));

// Paused before it starts: every thread the run starts holds before its first
// frame, and so does the thread that runs it where it measures itself.
TEST_P(OracleMeasurePause, APausedRunHoldsEveryThreadBeforeItsFirstFrame) {
  RecordingOracleHost host;
  COracle oracle;
  oracle.host = &host;
  oracle.threads = &threads;
  oracle.threadCount = GetParam();
  Open(oracle);
  threads.Pause();
  std::thread run([&] { oracle.Initialise(dir.File("paused.dat")); });
  MeasuringPlan plan = PlanOf(plain, GetParam());
  int started = ThreadsOf(plan, GetParam());
  if (!plan.inOrder && plan.decodeAhead) started = int(plan.threads) * 4;
  EXPECT_TRUE(threads.WaitUntilHolding(started + (plan.inOrder ? 1 : 0)));
  EXPECT_TRUE(threads.WaitUntilAllHold(plan.inOrder ? 1 : 0));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(threads.Entered(), started);
  EXPECT_EQ(threads.Holding(), started + (plan.inOrder ? 1 : 0));
  EXPECT_EQ(threads.Passes(), 0);
  EXPECT_TRUE(std::none_of(host.calls.begin(), host.calls.end(), [](const std::string& call) {
    return call.rfind("status Asking", 0) == 0;
  }));
  ExpectTheSameEnd(run, oracle, host);
}

// Pauses the run when it shows its first frame.
class PausingHost : public RecordingOracleHost {
 public:
  explicit PausingHost(test::CountingThreads& threads) : threads_(threads) {}
  void SetStatusText(const std::string& text) override {
    // Logged before pausing, so the log matches that of the plain run.
    RecordingOracleHost::SetStatusText(text);
    // Pauses once only; otherwise the first frame after the resume would stop the run again.
    if (!paused_ && text.rfind("Asking", 0) == 0) {
      paused_ = true;
      threads_.Pause();
    }
  }

 private:
  test::CountingThreads& threads_;
  bool paused_ = false;
};

// Paused while it runs: from then on no thread passes a pause point and the
// window is told nothing, until the run is resumed.
TEST_P(OracleMeasurePause, PauseStopsARunningMeasurementUntilResumed) {
  PausingHost host(threads);
  COracle oracle;
  oracle.host = &host;
  oracle.threads = &threads;
  oracle.threadCount = GetParam();
  Open(oracle);
  std::thread run([&] { oracle.Initialise(dir.File("paused.dat")); });
  // Bounds the wait, so that a pause nobody obeys fails the check below and does not hang the
  // test.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (threads.Holding() == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Taken once a thread holds. Frames already begun may finish, but no thread may pass another
  // pause point or call the host in the 100 ms that follow.
  int passes = threads.Passes();
  size_t calls = host.calls.size();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_GE(threads.Holding(), 1);
  EXPECT_EQ(threads.Passes(), passes);
  EXPECT_EQ(host.calls.size(), calls);
  ExpectTheSameEnd(run, oracle, host);
}

}  // namespace
}  // namespace zembrel
