// The interval division and the oracle file: reading, reuse and the runs that
// cannot go ahead.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "oracle/oracle.h"
#include "support/avi_fixture_support.h"
#include "support/oracle_support.h"
#include "support/test_support.h"

namespace zembrel {
namespace {

using test::BytesToDoubles;
using test::DoublesToBytes;
using test::ReadFileBytes;
using test::RecordingOracleHost;
using test::TempDir;
using test::WriteFileBytes;

// Uncompressed 8x4 pictures at 24 bits, every byte of frame i = i.
std::vector<std::vector<uint8_t>> Frames(int count) {
  // A picture is 8 * 4 * 3 = 96 bytes, and a row of 24 bytes needs no padding to a multiple of
  // four. The fill byte wraps, so frame 256 would look like frame 0 again.
  std::vector<std::vector<uint8_t>> frames;
  for (int i = 0; i < count; ++i) frames.emplace_back(8 * 4 * 3, uint8_t(i));
  return frames;
}

// Turns a list of key frame numbers into one flag per frame. Each number must lie in 0..count-1,
// since the index is not checked; an empty list leaves no frame flagged.
std::vector<bool> Keys(int count, const std::vector<int>& keyFrames) {
  std::vector<bool> keys(size_t(count), false);
  for (int k : keyFrames) keys[size_t(k)] = true;
  return keys;
}

// Writes the intervals as "0-12 12-24", in the order the oracle holds them, so a test can compare
// a whole division with one string. The end is exclusive, and no intervals give an empty string.
std::string IntervalsText(const COracle& oracle) {
  std::string text;
  for (auto& record : oracle.Intervals()) {
    if (!text.empty()) text += ' ';
    text += std::to_string(record->startFrame) + "-" + std::to_string(record->endFrame);
  }
  return text;
}

// The members are destroyed in reverse order: the oracle goes first, while the host it points to
// and the folder with its movies still exist. Keep the oracle declared last.
class OracleInitialise : public ::testing::Test {
 protected:
  OracleInitialise() { oracle.host = &host; }

  // LOW and FAST are the same uncompressed movie; no ORIGINAL, so nothing can
  // be measured: a run that needs no measuring proves it decoded nothing.
  void OpenMovies(int frames, const std::vector<int>& keyFrames) {
    // Every call writes movie.avi anew and opens both movies on it, so a loop can call this once
    // per case. A failing ASSERT here only leaves this function; the calling test goes on.
    std::string movie = dir.File("movie.avi");
    test::WriteUncompressedAvi(movie, 8, 4, 24, Frames(frames), Keys(frames, keyFrames));
    ASSERT_TRUE(oracle.lowMovie.Open(movie));
    ASSERT_TRUE(oracle.fastMovie.Open(movie));
  }

  // Each value takes 8 bytes, so the number of values sets the file's length, which decides
  // whether the oracle reads it or measures again. A later call overwrites the earlier file.
  std::string OracleFileOf(const std::vector<double>& values) {
    std::string name = dir.File("movie_oracle.dat");
    WriteFileBytes(name, DoublesToBytes(values));
    return name;
  }

  TempDir dir;
  RecordingOracleHost host;
  COracle oracle;
};

struct DivisionCase {
  const char* what;
  int frames;
  std::vector<int> keys;
  const char* intervals;
};

// The first interval starts at frame 0 whether or not that is a key frame, each one ends where the
// next starts, and the last ends at the frame count: keys {5, 10} in 15 frames give 0-5, 5-10 and
// 10-15.
TEST_F(OracleInitialise, DividesAtTheLowMoviesKeyFrames) {
  const DivisionCase cases[] = {
      {"keys every 12 frames", 30, {0, 12, 24}, "0-12 12-24 24-30"},
      {"only frame 0 a key", 10, {0}, "0-10"},
      {"frame 0 not a key", 15, {5, 10}, "0-5 5-10 10-15"},
      {"no key flag at all: uncompressed frames all stand alone", 4, {}, "0-1 1-2 2-3 3-4"},
      {"one frame", 1, {0}, "0-1"},
      {"every frame a key", 3, {0, 1, 2}, "0-1 1-2 2-3"},
  };
  // One oracle serves all cases, so this also shows that Initialise replaces the intervals of the
  // run before.
  for (const DivisionCase& c : cases) {
    OpenMovies(c.frames, c.keys);
    // Two values are needed per interval, at most 8 in these cases, so 64 are enough for each and
    // nothing has to be measured.
    std::string name = OracleFileOf(std::vector<double>(64, 1.0));
    EXPECT_FALSE(oracle.Initialise(name)) << c.what;
    EXPECT_FALSE(oracle.failed) << c.what;
    EXPECT_EQ(IntervalsText(oracle), c.intervals) << c.what;
  }
}

TEST_F(OracleInitialise, ReadsTheFirstHalfAndLeavesTheFileAsItWas) {
  OpenMovies(30, {0, 12, 24});
  // Three intervals take the first six values as pairs, LOW's quality before FAST's: 1 2, then 3
  // 4, then 5 6.
  std::vector<double> values = {1, 2, 3, 4, 5, 6, 1, 2, 3, 4, 5, 6};
  std::string name = OracleFileOf(values);
  EXPECT_FALSE(oracle.Initialise(name));
  EXPECT_FALSE(oracle.failed);
  std::vector<std::pair<double, double>> read;
  for (auto& record : oracle.Intervals()) {
    read.emplace_back(record->qualityLow, record->qualityFast);
    EXPECT_EQ(record->sortKey, 1.0);
    // An uncompressed frame is 96 bytes, so 0-12 and 12-24 hold 1152 bytes each and 24-30 holds
    // 576.
    EXPECT_EQ(record->lowVideoBytes, (record->endFrame - record->startFrame) * 96);
    EXPECT_EQ(record->audioBytes, 0);  // the movie has no audio
  }
  EXPECT_EQ(read, (std::vector<std::pair<double, double>>{{1, 2}, {3, 4}, {5, 6}}));
  EXPECT_EQ(BytesToDoubles(ReadFileBytes(name)), values);
  EXPECT_TRUE(host.rows.empty());
  EXPECT_TRUE(host.Messages().empty());
}

// An interval's bytes are counted in 64 bits: 6 s of PCM audio whose header
// claims 65535 bytes a sample at 8000 samples a second is 3.1 GBytes, counted
// from the header alone, so the file stays small.
TEST_F(OracleInitialise, AnIntervalOfMoreThan2GBytesKeepsItsByteCounts) {
  test::AviFixture fixture;
  fixture.streams = {{true, 0, 0}, {false, 0, 65535}};
  const int frames = 150;  // at 25 frames a second, one interval from the key frame 0
  // Only frame 0 is a key frame, which keeps all 150 frames in a single interval.
  for (int i = 0; i < frames; ++i) fixture.chunks.push_back({0, test::Pattern(768, 1), i == 0});
  // One chunk of 65535 bytes is a single sample at the size the header claims.
  fixture.chunks.push_back({1, std::vector<uint8_t>(65535, 0)});
  std::string movie = dir.File("huge_audio.avi");
  WriteFileBytes(movie, test::BuildAvi(fixture).bytes);
  ASSERT_TRUE(oracle.lowMovie.Open(movie));
  ASSERT_TRUE(oracle.fastMovie.Open(movie));
  EXPECT_FALSE(oracle.Initialise(OracleFileOf({1.0, 2.0})));
  ASSERT_EQ(oracle.Intervals().size(), 1u);
  COracleInterval& record = *oracle.Intervals().front();
  // 6 s * 8000 = 48000 samples, times 65535 is 3145680000, above the 2147483647 a signed 32-bit
  // int can hold. The cast must come before the multiplication, or the expected value itself would
  // overflow.
  const int64_t audio = int64_t(48000) * 65535;
  EXPECT_EQ(record.lowVideoBytes, frames * 768);
  EXPECT_EQ(record.fastVideoBytes, frames * 768);
  EXPECT_EQ(record.audioBytes, audio);
  // LOW and FAST are the same file, so the chosen video size is 150 * 768 = 115200 bytes whichever
  // of them a choice stands for.
  record.choice = 1;
  EXPECT_DOUBLE_EQ(oracle.FinalSize(), double(frames * 768 + audio) * 0.001);
  EXPECT_DOUBLE_EQ(oracle.ChosenTotals().kbytes, double(frames * 768 + audio) * 0.001);
}

TEST_F(OracleInitialise, ReadingProgressFollowsTheBytesRead) {
  // The file is 96 bytes and each interval reads 16 of them: 16 / 96 of the range 10000 is 1666
  // after truncation, then 3333 and 5000. Half the file is enough for three intervals, so the last
  // step goes straight to 10000.
  OpenMovies(30, {0, 12, 24});
  EXPECT_FALSE(oracle.Initialise(OracleFileOf(std::vector<double>(12, 1.0))));
  std::vector<std::string> want = {"status Initialising Oracle ...",
                                   "range 10000",
                                   "position 0",
                                   "percent 0 %",
                                   "position 1666",
                                   "percent 16 %",
                                   "position 3333",
                                   "percent 33 %",
                                   "position 5000",
                                   "percent 50 %",
                                   "position 10000",
                                   "percent 100 %"};
  EXPECT_EQ(host.calls, want);
}

TEST_F(OracleInitialise, AFileLongerThanNeededIsUsedAsGiven) {
  OpenMovies(30, {0, 12, 24});
  // Seven values are 56 bytes where 48 are needed; the seventh is ignored and the last interval
  // ends with the sixth.
  EXPECT_FALSE(oracle.Initialise(OracleFileOf({1, 2, 3, 4, 5, 6, 7})));
  EXPECT_FALSE(oracle.failed);
  EXPECT_EQ(oracle.Intervals().back()->qualityFast, 6);
  EXPECT_TRUE(host.Messages().empty());
}

TEST_F(OracleInitialise, AShortFileIsMeasuredAgainAfterTellingTheUser) {
  OpenMovies(30, {0, 12, 24});
  std::string name = OracleFileOf({1, 2, 3, 4, 5});  // 40 bytes for 3 intervals
  std::vector<uint8_t> before = test::ReadFileBytes(name);
  EXPECT_TRUE(oracle.Initialise(name));
  // There is no ORIGINAL to measure with, so the run fails; the short file
  // stays as it was, and is measured again next time.
  EXPECT_TRUE(oracle.failed);
  // The notice about the short file comes first, ahead of the message for the run that then fails.
  ASSERT_EQ(host.Messages().size(), 2u);
  EXPECT_EQ(host.Messages()[0], "Oracle: The oracle file " + name +
                                    " holds values for fewer intervals than the LOW movie has; "
                                    "measuring again.");
  EXPECT_EQ(test::ReadFileBytes(name), before);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            2)
      << "nothing beside the movie and it";
}

TEST_F(OracleInitialise, WithoutOriginalNothingIsMeasuredAndNoFileIsLeft) {
  OpenMovies(30, {0, 12, 24});
  // No file has this name yet, so there are no values to read and the run has to measure.
  std::string name = dir.File("new_oracle.dat");
  EXPECT_TRUE(oracle.Initialise(name));
  EXPECT_TRUE(oracle.failed);
  EXPECT_EQ(host.Messages(),
            std::vector<std::string>{"Oracle Error: The ORIGINAL movie is not open or has no video "
                                     "stream, so the oracle cannot measure. Open the original "
                                     "movie and run the oracle again."});
  // The oracle keeps the same text it shows the user, without the prefix.
  EXPECT_EQ(oracle.failure, host.Messages()[0].substr(strlen("Oracle Error: ")));
  EXPECT_TRUE(host.rows.empty());
  EXPECT_FALSE(std::filesystem::exists(name));
}

TEST_F(OracleInitialise, RunsThatCannotStartSayWhyOnce) {
  std::string folder = dir.File("a_folder");
  std::filesystem::create_directory(folder);
  std::string sound = dir.File("sound.avi");
  // A movie with sound only opens without error but has no video stream, which sets this case
  // apart from a closed movie.
  test::Ffmpeg("-f lavfi -i sine=frequency=440:sample_rate=22050 -t 0.5 -c:a pcm_s16le " +
               test::Quote(sound));
  struct Case {
    const char* what;
    std::string low, fast;  // instead of the movie: "" closed, or another file
    std::string name;
    std::string message;
  };
  // A marker, not a path: it means the movie that OpenMovies has just opened stays in place.
  const std::string movie = "movie";
  const Case cases[] = {
      {"no file name", movie, movie, "",
       "No oracle file is given. Choose the file for the oracle's values and run the oracle "
       "again."},
      {"a folder of that name", movie, movie, folder,
       "The oracle file " + folder + " can neither be read nor created: Is a directory."},
      {"in a missing folder", movie, movie, dir.File("missing/x.dat"),
       "The oracle file " + dir.File("missing/x.dat") +
           " can neither be read nor created: No such file or directory."},
      {"LOW not open", "", movie, dir.File("x.dat"),
       "The LOW movie is not open or has no video stream. Open it and run the oracle again."},
      {"LOW without video", sound, movie, dir.File("x.dat"),
       "The LOW movie " + sound +
           " is not open or has no video stream. Open it and run the oracle again."},
      {"FAST not open", movie, "", dir.File("x.dat"),
       "The FAST movie is not open or has no video stream. Open it and run the oracle again."},
  };
  for (const Case& c : cases) {
    OpenMovies(30, {0, 12, 24});
    // An empty string leaves LOW closed; any other file is opened in its place. FAST is only ever
    // closed, as no case gives it another file.
    if (c.low != movie) oracle.lowMovie.Discard();
    if (!c.low.empty() && c.low != movie) {
      ASSERT_TRUE(oracle.lowMovie.Open(c.low));
    }
    if (c.fast != movie) oracle.fastMovie.Discard();
    // Drops what earlier cases reported, so that exactly one message per case can be expected.
    host.Clear();
    EXPECT_TRUE(oracle.Initialise(c.name)) << c.what;
    EXPECT_TRUE(oracle.failed) << c.what;
    EXPECT_EQ(host.Messages(), std::vector<std::string>{"Oracle Error: " + c.message}) << c.what;
    EXPECT_TRUE(oracle.Intervals().empty()) << c.what;
    EXPECT_TRUE(host.rows.empty()) << c.what;
    // A run refused because of its movies must not create the oracle file either.
    EXPECT_FALSE(std::filesystem::exists(dir.File("x.dat"))) << c.what;
  }
  EXPECT_TRUE(std::filesystem::is_directory(folder));
}

TEST_F(OracleInitialise, DividesAnFfmpegMovieAtItsKeyFrames) {
  std::string movie = dir.File("divx.avi");
  test::Ffmpeg(
      "-f lavfi -i testsrc=size=64x48:rate=25 -frames:v 30 -c:v msmpeg4 -vtag DIV3 -g 12 " +
      test::Quote(movie));
  // Checks where the encoder really put its key frames, so that a different encoder result is not
  // mistaken for a wrong division.
  ASSERT_EQ(test::ProbeKeyFrames(movie), (std::vector<int>{0, 12, 24}));
  ASSERT_TRUE(oracle.lowMovie.Open(movie));
  ASSERT_TRUE(oracle.fastMovie.Open(movie));
  EXPECT_FALSE(oracle.Initialise(OracleFileOf(std::vector<double>(6, 1.0))));
  EXPECT_EQ(IntervalsText(oracle), "0-12 12-24 24-30");
}

TEST_F(OracleInitialise, AMovieWithoutFramesGivesNoIntervals) {
  OpenMovies(0, {});
  // No intervals need no values, so an empty file is long enough and does not count as a short
  // one.
  std::string name = OracleFileOf({});
  EXPECT_FALSE(oracle.Initialise(name));
  EXPECT_FALSE(oracle.failed);
  EXPECT_TRUE(oracle.Intervals().empty());
  oracle.AskAll();
  EXPECT_TRUE(host.rows.empty());
}

TEST_F(OracleInitialise, AnyBytesGiveAClearResult) {
  OpenMovies(30, {0, 12, 24});
  // 48 bytes are exactly the six values three intervals need, so the length is accepted and the
  // NaNs reach the later steps. NaN compares false with every number, itself included, yet AskAll
  // and Optimize must still finish.
  std::vector<uint8_t> junk(48, 0xFF);  // NaNs
  std::string name = dir.File("junk_oracle.dat");
  WriteFileBytes(name, junk);
  EXPECT_FALSE(oracle.Initialise(name));
  oracle.AskAll();
  oracle.Optimize(0);
  EXPECT_EQ(host.rows.size(), 1u);
  // Compared as bytes, because equal NaNs would not compare equal as doubles.
  EXPECT_EQ(ReadFileBytes(name), junk);
}

}  // namespace
}  // namespace zembrel
