// The ladder's metrics file: what is written reads back exactly, and a file
// that is damaged, foreign or of other movies or intervals is never used.

#include "oracle/ladder_metrics_file.h"

#include <gtest/gtest.h>

#include <functional>

#include "oracle/fnv1a.h"
#include "support/test_support.h"

namespace zembrel {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// A small, fully valid set of three movies and four intervals of 15 frames. Most values differ
// from movie to movie and bytes also from interval to interval: k = 1, m = 2 gives 300 - 100 + 1 =
// 201 bytes. Movies or intervals stored in the wrong order therefore show up.
LadderMetricsContents Sample() {
  LadderMetricsContents contents;
  contents.movies = {{1000, 11, 0xabc}, {900, 12, 0xdef}, {800, 13, 0x123}};
  contents.original = {50000, 14, 0x456};
  contents.measurement.lumaPixels = 96 * 64;
  for (int k = 0; k < 4; ++k) {
    LadderIntervalValues interval{k * 15, k * 15 + 15, 15, {}};
    for (int m = 0; m < 3; ++m) {
      interval.movies.push_back({300 - 50 * m + k, 7000 + 1000 * m, 15 * (40.5 - m), 38.25 - m,
                                 15 * 0.9, 12345u * (m + 1)});
    }
    contents.measurement.intervals.push_back(interval);
  }
  return contents;
}

// The interval limits as the reader expects them from its caller, here (0, 15), (15, 30), (30, 45)
// and (45, 60).
std::vector<std::pair<int, int>> Bounds(const LadderMetricsContents& contents) {
  std::vector<std::pair<int, int>> bounds;
  for (const LadderIntervalValues& i : contents.measurement.intervals)
    bounds.emplace_back(i.start, i.end);
  return bounds;
}

TEST(LadderMetricsFile, WhatIsWrittenReadsBackExactly) {
  TempDir dir;
  std::string path = dir.File("movie_ladder.metrics");
  LadderMetricsContents contents = Sample();
  ASSERT_TRUE(WriteLadderMetricsFile(path, contents));
  // 32 + 96 + 640 + 8 = 776 bytes: a fixed part, 24 for each of the three movies and the original,
  // 16 for each interval plus 48 for each movie in it, and the checksum. A change of layout has to
  // change this sum too.
  EXPECT_EQ(ReadFileBytes(path).size(), 32u + 4 * 24 + 4 * (16 + 3 * 48) + 8);
  LadderMetricsRead read =
      ReadLadderMetricsFile(path, contents.movies, contents.original, Bounds(contents));
  ASSERT_EQ(read.outcome, MetricsReading::kUsable);
  EXPECT_EQ(read.measurement.lumaPixels, contents.measurement.lumaPixels);
  ASSERT_EQ(read.measurement.intervals.size(), 4u);
  for (size_t k = 0; k < 4; ++k) {
    const LadderIntervalValues& a = contents.measurement.intervals[k];
    const LadderIntervalValues& b = read.measurement.intervals[k];
    EXPECT_EQ(b.start, a.start);
    EXPECT_EQ(b.frames, a.frames);
    for (size_t m = 0; m < 3; ++m) {
      // Exact equality holds for the doubles too, so they must be stored without any rounding.
      EXPECT_EQ(b.movies[m].bytes, a.movies[m].bytes);
      EXPECT_EQ(b.movies[m].sad, a.movies[m].sad);
      EXPECT_EQ(b.movies[m].psnrSum, a.movies[m].psnrSum);
      EXPECT_EQ(b.movies[m].psnrMin, a.movies[m].psnrMin);
      EXPECT_EQ(b.movies[m].ssimSum, a.movies[m].ssimSum);
      EXPECT_EQ(b.movies[m].squares, a.movies[m].squares);
    }
  }
}

// One way for a stored file to stop matching, with the outcome the reader must give. The text in
// what also becomes the test's name, so it has to be unique.
struct StaleCase {
  const char* what;
  MetricsReading outcome;
  // Changes the file, or what the reader expects of it.
  std::function<void(const std::string& path, LadderMetricsContents& expected,
                     std::vector<std::pair<int, int>>& bounds)>
      make;
};

class StaleLadderMetrics : public testing::TestWithParam<StaleCase> {};

TEST_P(StaleLadderMetrics, IsNeverUsed) {
  TempDir dir;
  std::string path = dir.File("movie_ladder.metrics");
  LadderMetricsContents expected = Sample();
  ASSERT_TRUE(WriteLadderMetricsFile(path, expected));
  std::vector<std::pair<int, int>> bounds = Bounds(expected);
  // The file and the expectations agree up to here, so the outcome below comes from this one
  // change alone.
  GetParam().make(path, expected, bounds);
  LadderMetricsRead read = ReadLadderMetricsFile(path, expected.movies, expected.original, bounds);
  EXPECT_EQ(read.outcome, GetParam().outcome) << GetParam().what;
  // Whatever the reason for refusal, no partly read values may reach the caller.
  EXPECT_TRUE(read.measurement.intervals.empty());
}

// Toggling a bit always changes the byte, whatever it held. The offset must lie within the file.
void Flip(const std::string& path, size_t at) {
  std::vector<uint8_t> bytes = ReadFileBytes(path);
  bytes[at] ^= 0x40;
  WriteFileBytes(path, bytes);
}

// The file as version 1 wrote it: the same layout, its checksum made anew.
void MakeVersionOne(const std::string& path) {
  std::vector<uint8_t> bytes = ReadFileBytes(path);
  // Byte 8 holds the low byte of the version number.
  bytes[8] = 1;
  // The checksum covers everything before its own last eight bytes and is stored lowest byte
  // first. Were it left as it was, the file would also be damaged, and the case could no longer
  // show that the version alone leads to kMissing.
  uint64_t sum = Fnv1aOf(bytes.data(), bytes.size() - 8);
  for (int i = 0; i < 8; ++i) bytes[bytes.size() - 8 + size_t(i)] = uint8_t(sum >> (8 * i));
  WriteFileBytes(path, bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StaleLadderMetrics,
    testing::Values(
        StaleCase{"missing", MetricsReading::kMissing,
                  [](const std::string& p, auto&, auto&) { std::remove(p.c_str()); }},
        StaleCase{"an earlier version", MetricsReading::kMissing,
                  [](const std::string& p, auto&, auto&) { MakeVersionOne(p); }},
        StaleCase{"a flipped value", MetricsReading::kDamaged,
                  [](const std::string& p, auto&, auto&) { Flip(p, 200); }},
        StaleCase{"a flipped checksum", MetricsReading::kDamaged,
                  [](const std::string& p, auto&, auto&) { Flip(p, ReadFileBytes(p).size() - 1); }},
        StaleCase{"cut short", MetricsReading::kDamaged,
                  [](const std::string& p, auto&, auto&) {
                    std::vector<uint8_t> bytes = ReadFileBytes(p);
                    // Removes the eight bytes of the checksum and one byte of the data before it.
                    bytes.resize(bytes.size() - 9);
                    WriteFileBytes(p, bytes);
                  }},
        StaleCase{"foreign", MetricsReading::kDamaged,
                  [](const std::string& p, auto&, auto&) {
                    // The length stays that of a valid file, so size alone cannot give it away.
                    WriteFileBytes(p, std::vector<uint8_t>(ReadFileBytes(p).size(), 'x'));
                  }},
        StaleCase{"a movie re-encoded", MetricsReading::kOtherMovies,
                  [](const std::string&, LadderMetricsContents& e, auto&) {
                    // Only the digest changes, as when a new encode happens to have the same size.
                    e.movies[1].indexDigest ^= 1;
                  }},
        StaleCase{"the movies in another order", MetricsReading::kOtherMovies,
                  [](const std::string&, LadderMetricsContents& e, auto&) {
                    // The same three movies are expected, but values are stored by position, so
                    // using them would credit one movie with another's.
                    std::swap(e.movies[0], e.movies[2]);
                  }},
        StaleCase{
            "another original", MetricsReading::kOtherMovies,
            [](const std::string&, LadderMetricsContents& e, auto&) { e.original.size += 1; }},
        StaleCase{"other intervals", MetricsReading::kOtherMovies,
                  [](const std::string&, auto&, std::vector<std::pair<int, int>>& b) {
                    // Moves the cut between the second and third interval from 30 to 31. The count
                    // stays the same and no gap opens, so only comparing the limits themselves can
                    // notice it.
                    b[1].second += 1;
                    b[2].first += 1;
                  }},
        StaleCase{
            "fewer intervals", MetricsReading::kOtherMovies,
            [](const std::string&, auto&, std::vector<std::pair<int, int>>& b) { b.pop_back(); }},
        StaleCase{"another movie count", MetricsReading::kOtherMovies,
                  [](const std::string&, LadderMetricsContents& e, auto&) {
                    e.movies.push_back(e.movies[0]);
                  }}),
    [](const testing::TestParamInfo<StaleCase>& info) {
      // Test names may hold only letters, digits and underscores, so "a flipped value" becomes
      // a_flipped_value.
      std::string name = info.param.what;
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

// The writer computes a correct checksum over whatever it is given, so these files pass that test
// and only a range check on the values can refuse them.
TEST(LadderMetricsFile, ImplausibleValuesBehindAValidChecksumAreDamage) {
  TempDir dir;
  std::string path = dir.File("movie_ladder.metrics");
  // A PSNR of 250 is far above the 100 given to identical pictures. The SAD is one more than 255 *
  // 6144 * 15 = 23500800, the most that 15 frames can reach.
  const std::vector<std::function<void(LadderMovieValues&)>> damage = {
      [](LadderMovieValues& v) { v.psnrMin = 250; },
      // More than 255 a luma pixel in every frame.
      [](LadderMovieValues& v) { v.sad = 255 * 96 * 64 * 15 + 1; },
  };
  for (size_t d = 0; d < damage.size(); ++d) {
    LadderMetricsContents contents = Sample();
    // An entry in the middle is altered, so checking just the first interval or movie would not be
    // enough.
    damage[d](contents.measurement.intervals[2].movies[1]);
    ASSERT_TRUE(WriteLadderMetricsFile(path, contents));
    EXPECT_EQ(
        ReadLadderMetricsFile(path, contents.movies, contents.original, Bounds(contents)).outcome,
        MetricsReading::kDamaged)
        << d;
  }
}

}  // namespace
}  // namespace zembrel
