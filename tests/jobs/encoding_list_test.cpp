/*
 * Checks the list of encoding intervals from its cell texts up to the host that wraps it. The
 * cells are the data: rows are formatted into text, and frame numbers, movie choice and sizes are
 * parsed back out of that text, so the tests cover both directions and their agreement. The first
 * groups need only hand-made rows, while the fixture tests build rows from real low and fast
 * movies and compare the sizes with probed packets. The last tests go through the host, which
 * passes row operations on to a list and signals changes.
 */
#include "jobs/encoding_list.h"

#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <string>
#include <vector>

#include "jobs/encoding_list_host.h"
#include "media/cavi_file.h"
#include "support/low_fast_movies_support.h"
#include "support/test_support.h"

namespace zembrel {
namespace {

using test::GetLowFastMovies;
using test::ProbePackets;

// Gives a row whose start text decides its sorted place. The end cell doubles as a tag, so tests
// can tell apart rows with equal starts.
EncodingRow RowStarting(const std::string& start, const std::string& end = "1") {
  return EncodingRow{start, end, "", "Low Encoding", "0,000 KBytes", "0,000 KBytes"};
}

// Gives a row where only the two size cells matter, for the tests that sum them.
EncodingRow RowOfSizes(const std::string& video, const std::string& audio) {
  return EncodingRow{"0", "1", "", "Low Encoding", video, audio};
}

// Reads one column from top to bottom, so the order of rows can be compared in a single check.
std::vector<std::string> Column(const EncodingList& list, int column) {
  std::vector<std::string> cells;
  for (int i = 0; i < list.RowCount(); ++i) cells.push_back(list.Cell(i, column));
  return cells;
}

TEST(EncodingListFormat, KBytes) {
  struct Case {
    long long bytes;
    const char* text;
  };
  // The last three digits of the byte count go after the comma, padded with zeros: 1234056 splits
  // into 1234 and 056, and 5 becomes 0 and 005. The last case does not fit in 32 bits, so the
  // count must stay a long long all the way.
  for (const Case& c : std::vector<Case>{{1234056, "1234,056 KBytes"},
                                         {999, "0,999 KBytes"},
                                         {0, "0,000 KBytes"},
                                         {5, "0,005 KBytes"},
                                         {50, "0,050 KBytes"},
                                         {500, "0,500 KBytes"},
                                         {1000, "1,000 KBytes"},
                                         {5000000000LL, "5000000,000 KBytes"}}) {
    EXPECT_EQ(FormatKBytes(c.bytes), c.text) << c.bytes;
  }
}

TEST(EncodingListFormat, Time) {
  struct Case {
    int ms;
    const char* text;
  };
  // 83040 ms is 1 min 23 s and 40 ms. Hours are not wrapped at a day and may take more than two
  // digits, as the 123-hour case shows.
  for (const Case& c : std::vector<Case>{{83040, "00:01:23,040"},
                                         {0, "00:00:00,000"},
                                         {10000, "00:00:10,000"},
                                         {59999, "00:00:59,999"},
                                         {3599999, "00:59:59,999"},
                                         {3600000 * 123 + 61001, "123:01:01,001"}}) {
    EXPECT_EQ(FormatTime(c.ms), c.text) << c.ms;
  }
}

TEST(EncodingListFormat, StartFrameIsPaddedToTheFrameCount) {
  struct Case {
    int start;
    int frames;
    const char* text;
  };
  // The width is the number of digits in the frame count: 12345 frames give five digits, so 250
  // becomes 00250. It is a minimum only, so 12345 of 99 keeps all its digits, and a count of 0
  // still gives one digit.
  for (const Case& c : std::vector<Case>{{250, 12345, "00250"},
                                         {250, 900, "250"},
                                         {5, 1200, "0005"},
                                         {0, 300, "000"},
                                         {12345, 99, "12345"},
                                         {0, 0, "0"}}) {
    EXPECT_EQ(FormatStartFrame(c.start, c.frames), c.text) << c.start << " of " << c.frames;
  }
}

TEST(EncodingListFormat, FinalSizeText) {
  struct Case {
    float kbytes;
    const char* text;
  };
  // From 1000 KBytes on, the value is divided by 1000 and the unit changes. Digits after the third
  // decimal are cut, not rounded: 1234.5678 gives 1,234 MBytes, and 999.9996 stays 999,999 KBytes
  // instead of becoming 1000,000.
  for (const Case& c : std::vector<Case>{{0, "0,000 KBytes"},
                                         {1234.5678f, "1,234 MBytes"},
                                         {999.9996f, "999,999 KBytes"},
                                         {1000, "1,000 MBytes"},
                                         {0.555f, "0,555 KBytes"},
                                         {2500000, "2500,000 MBytes"}}) {
    EXPECT_EQ(FinalSizeText(c.kbytes), c.text) << c.kbytes;
  }
}

TEST(EncodingListFormat, FrameTextsReadLikeAtol) {
  struct Case {
    const char* text;
    long value;
  };
  // Leading white space and one sign are accepted, then digits up to the first other character, so
  // 1e3 reads as 1 and 0x10 as 0. Numbers too large for a long stop at its limits. The \xA0
  // literal is split from its 5 because a hex escape would otherwise take the 5 as another digit;
  // that byte does not count as white space here.
  for (const Case& c : std::vector<Case>{{"0250", 250},
                                         {"  42", 42},
                                         {"\t\n7", 7},
                                         {"-7", -7},
                                         {"+7", 7},
                                         {"12abc", 12},
                                         {"abc", 0},
                                         {"", 0},
                                         {"- 5", 0},
                                         {"99999999999999999999", LONG_MAX},
                                         {"-99999999999999999999", LONG_MIN},
                                         {"\v\f9", 9},
                                         {"0x10", 0},
                                         {"1e3", 1},
                                         {"+-5", 0},
                                         {"\xA0"
                                          "5",
                                          0}}) {
    EXPECT_EQ(ParseFrameText(c.text), c.value) << '"' << c.text << '"';
  }
}

TEST(EncodingListFormat, LowRowsContainLowInAnyCase) {
  struct Case {
    const char* encoding;
    bool low;
  };
  // The three letters must stand together, so `L O W` is not a low row. Whatever lacks them, the
  // empty text included, counts as fast.
  for (const Case& c : std::vector<Case>{{"Low Encoding", true},
                                         {"Fast Encoding", false},
                                         {"low", true},
                                         {"sLoW", true},
                                         {"", false},
                                         {"L O W", false}}) {
    EXPECT_EQ(IsLowRow(c.encoding), c.low) << c.encoding;
  }
}

// Rows as values: the frame texts as atol reads them, the movie from the
// Encoding text; a ladder's text names its movie by number.
TEST(EncodingListFormat, RowValuesOfTheTexts) {
  struct Case {
    const char* start;
    const char* end;
    const char* encoding;
    RowValues values;
    bool ladder;
  };
  // Frame numbers outside the int range end at INT_MIN or INT_MAX. A ladder text needs a capital
  // `Movie`, a space, digits without a sign, and a colon; nothing has to follow the colon. If any
  // of that is missing, the search for `low` decides, which is why `Movie 3 low` is the low movie
  // and `Movie -3: x` the fast one.
  for (const Case& c : std::vector<Case>{
           {"0250", "300", "Low Encoding", {250, 300, kLowMovie}, false},
           {" 12abc", "1e3", "Fast Encoding", {12, 1, kFastMovie}, false},
           {"0x10", "", "sLoW", {0, 0, kLowMovie}, false},
           {"-5", "99999999999999999999", "", {-5, INT_MAX, kFastMovie}, false},
           {"-99999999999999999999", "7", "fast", {INT_MIN, 7, kFastMovie}, false},
           {"000", "25", "Movie 0: clip_q2.avi", {0, 25, 0}, true},
           {"025", "50", "Movie 12: a_low.avi", {25, 50, 12}, true},
           {"0", "5", "Movie 3:", {0, 5, 3}, true},
           // Not a ladder's text: read the two-movie way.
           {"0", "5", "Movie : low", {0, 5, kLowMovie}, false},
           {"0", "5", "Movie 3 low", {0, 5, kLowMovie}, false},
           {"0", "5", "movie 3: x", {0, 5, kFastMovie}, false},
           {"0", "5", "Movie -3: x", {0, 5, kFastMovie}, false},
       }) {
    EncodingRow row{c.start, c.end, "", c.encoding, "", ""};
    EXPECT_EQ(ReadRowValues(row), c.values) << c.start << " " << c.end << " " << c.encoding;
    EXPECT_EQ(IsLadderRow(row), c.ladder) << c.encoding;
  }
  // The folder is dropped, so only the file name shows in the cell.
  EXPECT_EQ(LadderEncodingText(4, "/some/folder/clip_q6.avi"), "Movie 4: clip_q6.avi");
  EXPECT_EQ(LowFastEncodingText(kLowMovie), "Low Encoding");
  EXPECT_EQ(LowFastEncodingText(kFastMovie), "Fast Encoding");
}

TEST(EncodingListModel, ValuesOfARowThatDoesNotExistAreThoseOfEmptyTexts) {
  EncodingList list;
  list.Insert(RowStarting("0040", "50"));
  EXPECT_EQ(list.Values(0), (RowValues{40, 50, kLowMovie}));
  // Cells outside the list read as empty texts. An empty frame text is 0, and an empty encoding
  // text has no `low` in it, which makes the movie the fast one.
  EXPECT_EQ(list.Values(-1), (RowValues{0, 0, kFastMovie}));
  EXPECT_EQ(list.Values(1), (RowValues{0, 0, kFastMovie}));
}

TEST(EncodingListModel, RowsAreSortedByTheStartText) {
  EncodingList list;
  for (const char* start : {"0005", "0100", "0040"}) list.Insert(RowStarting(start));
  EXPECT_EQ(Column(list, kColumnStartFrame), (std::vector<std::string>{"0005", "0040", "0100"}));

  // As text, not as numbers: that is why the start cell is zero-padded.
  EncodingList unpadded;
  // Compared character by character, 1 comes before 4 and 4 before 5, which puts 100 ahead of 40
  // and 5.
  for (const char* start : {"5", "100", "40"}) unpadded.Insert(RowStarting(start));
  EXPECT_EQ(Column(unpadded, kColumnStartFrame), (std::vector<std::string>{"100", "40", "5"}));
}

TEST(EncodingListModel, EqualStartsAreBothKeptTheNewOneAfter) {
  EncodingList list;
  list.Insert(RowStarting("0100", "first"));
  list.Insert(RowStarting("0200", "later"));
  // Insert returns the index where the row landed. The second 0100 goes behind the first one, at
  // 1, and pushes 0200 to 2.
  EXPECT_EQ(list.Insert(RowStarting("0100", "second")), 1);
  EXPECT_EQ(Column(list, kColumnEndFrame), (std::vector<std::string>{"first", "second", "later"}));
}

// Rows inserted all at once land where inserting them one by one puts them,
// equal starts in their order and after the rows that were there.
TEST(EncodingListModel, InsertAllMatchesInsertingOneByOne) {
  // The starts are out of order and repeat both among themselves and against the old rows. The
  // expected tags are b, f for 0050, old, d for 0100, old, a, c, g for 0200, old for 0300 and e
  // for 0400.
  const char* existing[] = {"0100", "0300", "0200"};
  const std::vector<std::pair<const char*, const char*>> added = {
      {"0200", "a"}, {"0050", "b"}, {"0200", "c"}, {"0100", "d"},
      {"0400", "e"}, {"0050", "f"}, {"0200", "g"}};
  EncodingList oneByOne, atOnce;
  for (const char* start : existing) {
    oneByOne.Insert(RowStarting(start, "old"));
    atOnce.Insert(RowStarting(start, "old"));
  }
  std::vector<EncodingRow> rows;
  for (auto [start, tag] : added) {
    oneByOne.Insert(RowStarting(start, tag));
    rows.push_back(RowStarting(start, tag));
  }
  atOnce.InsertAll(rows);
  // An assertion that stops the test, because the loop below indexes both lists by the same row
  // number.
  ASSERT_EQ(atOnce.RowCount(), oneByOne.RowCount());
  for (int i = 0; i < atOnce.RowCount(); ++i) EXPECT_EQ(atOnce.Row(i), oneByOne.Row(i)) << i;
}

TEST(EncodingListFormat, ListsNameAtMostSomeItems) {
  std::vector<std::string> five = {"1", "2", "3", "4", "5"};
  EXPECT_EQ(ListAtMost({}, 3), "");
  EXPECT_EQ(ListAtMost({"1"}, 3), "1");
  EXPECT_EQ(ListAtMost({"1", "2", "3"}, 3), "1, 2 and 3");
  // Items beyond the limit are only counted: five with a limit of 3 name three and leave 2. When
  // everything fits, the last two are joined by `and` instead.
  EXPECT_EQ(ListAtMost(five, 3), "1, 2, 3, and 2 more");
  // With line breaks passed for both separators, each item and the closing count get a line of
  // their own.
  EXPECT_EQ(ListAtMost(five, 2, "\n", "\n"), "1\n2\nand 3 more");
}

TEST(EncodingListModel, ReplaceKeepsThePlaceAndDeleteRemoves) {
  EncodingList list;
  list.Insert(RowStarting("0100", "a"));
  list.Insert(RowStarting("0200", "b"));
  // Replace does not sort again: 0300 stays in front of 0200. Code that keeps a row index across a
  // Replace can rely on that.
  list.Replace(0, RowStarting("0300", "c"));
  EXPECT_EQ(Column(list, kColumnStartFrame), (std::vector<std::string>{"0300", "0200"}));
  // Indexes past the end are ignored by both calls, so the count stays at 2.
  list.Replace(5, RowStarting("0400"));
  list.DeleteRow(7);
  EXPECT_EQ(list.RowCount(), 2);
  list.DeleteRow(0);
  EXPECT_EQ(Column(list, kColumnEndFrame), (std::vector<std::string>{"b"}));
  EXPECT_EQ(list.Cell(1, 0), "");
  EXPECT_EQ(list.Cell(0, kColumnCount), "");
  EXPECT_EQ(list.Cell(-1, 0), "");
}

TEST(EncodingListSizes, SumOfBothSizeCells) {
  EncodingList list;
  EXPECT_EQ(FinalSizeText(SumRowSizes(list)), "0,000 KBytes");
  list.Insert(RowOfSizes("0,005 KBytes", "0,000 KBytes"));
  list.Insert(RowOfSizes("0,050 KBytes", "0,500 KBytes"));
  EXPECT_EQ(FinalSizeText(SumRowSizes(list)), "0,555 KBytes");
  // The sum is now 0.555 + 1234.056 + 160 = 1394.611 KBytes, which crosses the 1000 limit and is
  // shown in MBytes with the rest cut off.
  list.Insert(RowOfSizes("1234,056 KBytes", "160,000 KBytes"));
  EXPECT_EQ(FinalSizeText(SumRowSizes(list)), "1,394 MBytes");
  list.DeleteAll();
  EXPECT_EQ(FinalSizeText(SumRowSizes(list)), "0,000 KBytes");
}

// Cut before the first blank, then read as atof reads: whatever is no number
// adds nothing.
TEST(EncodingListSizes, CellsReadLikeAtof) {
  struct Case {
    const char* cell;
    float kbytes;
  };
  // The comma is the decimal sign, and reading stops at the first character that cannot continue
  // the number: `2,5,7` gives 2.5, and `12,5KBytes` works without a blank. A blank in front leaves
  // nothing before the cut, so ` 12,5 KBytes` counts as 0.
  for (const Case& c : std::vector<Case>{{"12,5 KBytes", 12.5f},
                                         {"12,5KBytes", 12.5f},
                                         {"7", 7},
                                         {" 12,5 KBytes", 0},
                                         {"abc", 0},
                                         {"", 0},
                                         {"-2,25 KBytes", -2.25f},
                                         {"-0,005 KBytes", -0.005f},
                                         {"+1,5 KBytes", 1.5f},
                                         {"1e3 KBytes", 1000},
                                         {"2,5,7 KBytes", 2.5f},
                                         {"4294967,295 KBytes", 4294967.295f}}) {
    EncodingList list;
    list.Insert(RowOfSizes(c.cell, "0,000 KBytes"));
    // Compared with a small tolerance, since most of these decimals have no exact float value.
    EXPECT_FLOAT_EQ(SumRowSizes(list), c.kbytes) << c.cell;
  }
}

TEST(EncodingListSizes, TheProgramLocaleDoesNotMatter) {
  // Under a locale with a decimal comma the C number functions expect a comma where they otherwise
  // expect a point, so a parser that relied on them would read the cells differently. A setlocale
  // call that fails changes nothing, so the skip has nothing to restore.
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "de_DE")) {
    GTEST_SKIP() << "no locale with a decimal comma installed";
  }
  EncodingList list;
  list.Insert(RowOfSizes("1234,056 KBytes", "0,500 KBytes"));
  std::string text = FinalSizeText(SumRowSizes(list));
  // The locale belongs to the whole process, so it is put back as soon as the text is made; later
  // tests in the same run would otherwise inherit it.
  std::setlocale(LC_NUMERIC, "C");
  EXPECT_EQ(text, "1,234 MBytes");
}

// Opens both movies anew for each test and keeps their packet sizes next to them. Expected video
// sizes are summed from those packets and not taken from the row code being tested. A failed
// assertion in SetUp keeps the test body from running on movies that are not open.
class EncodingRowFromMovie : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(low.Open(GetLowFastMovies().low));
    ASSERT_TRUE(fast.Open(GetLowFastMovies().fast));
    lowPackets = ProbePackets(GetLowFastMovies().low, 0);
    fastPackets = ProbePackets(GetLowFastMovies().fast, 0);
    // One packet per frame is what lets VideoSize use frame numbers as packet indexes.
    ASSERT_EQ(lowPackets.size(), size_t(test::kMovieFrames));
  }

  // Adds up the packets from start up to but not including end, and stops at the last packet if
  // end lies beyond it. The sum is a long long, as FormatKBytes takes it.
  static std::string VideoSize(const std::vector<test::ProbePacket>& packets, int start, int end) {
    long long bytes = 0;
    for (int i = start; i < end && i < int(packets.size()); ++i) bytes += packets[size_t(i)].size;
    return FormatKBytes(bytes);
  }

  CAVIFile low;
  CAVIFile fast;
  std::vector<test::ProbePacket> lowPackets;
  std::vector<test::ProbePacket> fastPackets;
};

// 25 fps and 22050 Hz mono 16-bit: 250 frames are 10 s and 441000 audio bytes.
TEST_F(EncodingRowFromMovie, CellsOfARow) {
  struct Case {
    bool isLow;
    int start;
    int end;
    EncodingRow cells;
  };
  // At 25 fps a frame lasts 40 ms, so frame 7 starts at 280 ms and ends at 320 ms. One frame
  // carries 22050 * 2 / 25 = 1764 audio bytes. The start is padded to three digits, while the end
  // is written as it is.
  std::vector<Case> cases = {
      {true,
       0,
       250,
       {"000", "250", "00:00:00,000 - 00:00:10,000", "Low Encoding", VideoSize(lowPackets, 0, 250),
        "441,000 KBytes"}},
      {false,
       25,
       50,
       {"025", "50", "00:00:01,000 - 00:00:02,000", "Fast Encoding", VideoSize(fastPackets, 25, 50),
        "44,100 KBytes"}},
      {true,
       7,
       8,
       {"007", "8", "00:00:00,280 - 00:00:00,320", "Low Encoding", VideoSize(lowPackets, 7, 8),
        "1,764 KBytes"}},
  };
  for (const Case& c : cases) {
    std::optional<EncodingRow> row =
        BuildEncodingRow(c.isLow ? low : fast, c.isLow, c.start, c.end);
    // Stops here when no row came back, since the next line dereferences the optional.
    ASSERT_TRUE(row) << c.start;
    EXPECT_EQ(*row, c.cells) << c.start;
  }
}

// What BuildEncodingRow writes, ReadRowValues reads back, for either kind of row.
TEST_F(EncodingRowFromMovie, RowValuesRoundTripThroughTheCells) {
  EncodingRowBuilder builder(fast);
  for (RowValues values :
       {RowValues{0, 250, kLowMovie}, RowValues{25, 50, kFastMovie}, RowValues{7, 300, 5}}) {
    // Movie numbers below 2 get the low or fast text, others the ladder text with their number.
    // All rows are built from the fast movie, so the number read back can only come from the text,
    // not from the file.
    std::string text = values.movie < 2 ? LowFastEncodingText(values.movie)
                                        : LadderEncodingText(values.movie, fast.GetFileName());
    std::optional<EncodingRow> row = BuildEncodingRow(fast, values, text);
    ASSERT_TRUE(row);
    EXPECT_EQ(ReadRowValues(*row), values) << text;
    EXPECT_EQ(builder.Build(values, text), row) << text;
  }
  // The overload with a bool must give the same row as the one taking RowValues and a ready text.
  EXPECT_EQ(BuildEncodingRow(low, RowValues{0, 250, kLowMovie}, "Low Encoding"),
            BuildEncodingRow(low, true, 0, 250));
}

// The builder for many rows gives the cells BuildEncodingRow gives.
TEST_F(EncodingRowFromMovie, RowBuilderGivesTheSameCells) {
  EncodingRowBuilder lowRows(low), fastRows(fast);
  CAVIFile notOpen;
  EncodingRowBuilder none(notOpen);
  // The starts go 0, 25, 7, 290, 0, and the ranges overlap. A builder is reused for all of them,
  // so it must not count on ranges arriving in ascending order or carry anything over from the
  // previous row.
  const std::pair<int, int> ranges[] = {{0, 250}, {25, 50}, {7, 8}, {290, 400}, {0, 300}};
  for (auto [start, end] : ranges) {
    SCOPED_TRACE(std::to_string(start) + "-" + std::to_string(end));
    EXPECT_EQ(lowRows.Build(true, start, end), BuildEncodingRow(low, true, start, end));
    EXPECT_EQ(fastRows.Build(false, start, end), BuildEncodingRow(fast, false, start, end));
    // A builder over a movie that is not open must agree with BuildEncodingRow too, which still
    // returns a row in that case.
    EXPECT_EQ(none.Build(true, start, end), BuildEncodingRow(notOpen, true, start, end));
  }
  // An interval without frames gives no row here either, so callers have to test the optional.
  EXPECT_FALSE(lowRows.Build(true, 10, 10));
}

TEST_F(EncodingRowFromMovie, AMovieWithoutAudioHasNoAudioBytes) {
  CAVIFile silent;
  ASSERT_TRUE(silent.Open(GetLowFastMovies().lowWithoutAudio));
  std::optional<EncodingRow> row = BuildEncodingRow(silent, true, 0, 100);
  ASSERT_TRUE(row);
  EXPECT_EQ((*row)[kColumnAudioSize], "0,000 KBytes");
  // The video bytes equal those of the low movie with sound: lacking audio zeroes one cell and
  // leaves the other alone.
  EXPECT_EQ((*row)[kColumnVideoSize], VideoSize(lowPackets, 0, 100));
}

TEST_F(EncodingRowFromMovie, EmptyIntervalsAreRefused) {
  EncodingList list;
  // Both an end equal to the start and an end before it count as empty. BuildEncodingRow then
  // returns no value, and SetEncodingRow returns -1 without touching the list.
  for (auto [start, end] : std::vector<std::pair<int, int>>{{250, 250}, {250, 100}}) {
    EXPECT_FALSE(BuildEncodingRow(low, true, start, end)) << start << "-" << end;
    EXPECT_EQ(SetEncodingRow(list, low, true, start, end, -1), -1);
  }
  EXPECT_EQ(list.RowCount(), 0);
}

// A project whose movie did not open keeps its rows; they carry no times or sizes.
TEST_F(EncodingRowFromMovie, MovieThatIsNotOpenGivesAnEmptyRow) {
  CAVIFile notOpen;
  auto row = BuildEncodingRow(notOpen, true, 0, 100);
  ASSERT_TRUE(row);
  // The start is a bare 0 because without a movie there is no frame count to pad to. The frame
  // numbers and the encoding text still come from the arguments, so the interval is not lost.
  EXPECT_EQ(*row, (EncodingRow{"0", "100", "00:00:00,000 - 00:00:00,000", "Low Encoding",
                               "0,000 KBytes", "0,000 KBytes"}));
}

TEST_F(EncodingRowFromMovie, SetEncodingRowInsertsSortedAndRebuildsInPlace) {
  EncodingList list;
  // A last argument of -1 means insert in sorted order; the result is the index where the row
  // landed. The interval from 5 goes in front of the one from 100 and gets 0, and the one from 200
  // goes last and gets 2.
  EXPECT_EQ(SetEncodingRow(list, low, true, 100, 200, -1), 0);
  EXPECT_EQ(SetEncodingRow(list, low, true, 5, 100, -1), 0);
  EXPECT_EQ(SetEncodingRow(list, low, true, 200, 300, -1), 2);
  EXPECT_EQ(Column(list, kColumnStartFrame), (std::vector<std::string>{"005", "100", "200"}));

  // The right click: the same frames from the other movie, in the same place.
  EXPECT_EQ(SetEncodingRow(list, fast, false, 100, 200, 1), 1);
  EXPECT_EQ(list.Cell(1, kColumnEncoding), "Fast Encoding");
  EXPECT_EQ(list.Cell(1, kColumnVideoSize), VideoSize(fastPackets, 100, 200));
  // With three rows, index 3 is just past the end. It is refused with -1 and not treated as an
  // append.
  EXPECT_EQ(SetEncodingRow(list, fast, false, 100, 200, 3), -1);
  EXPECT_EQ(list.RowCount(), 3);
}

// Counts the RowsChanged calls, which shows when the host reports a change and when it stays
// quiet.
class CountingListHost : public EncodingListHost {
 public:
  int changes = 0;

 protected:
  void RowsChanged() override { ++changes; }
};

TEST_F(EncodingRowFromMovie, HostRowOperations) {
  CountingListHost host;
  host.SetEncodingRow(low, true, 0, 250, -1);
  host.SetEncodingRow(low, true, 250, 250, -1);  // refused: no change
  host.SetEncodingRow(fast, false, 250, 300, -1);
  // Two of the three calls changed the list; the empty interval 250 to 250 must not trigger a
  // notification.
  EXPECT_EQ(host.changes, 2);
  EXPECT_EQ(host.GetRowCount(), 2);
  EXPECT_EQ(host.GetCellText(1, kColumnStartFrame), "250");
  EXPECT_EQ(host.GetCellText(1, kColumnEncoding), "Fast Encoding");
  EXPECT_EQ(host.GetCellText(2, 0), "");
  // The exact total depends on the encoded movies, so only a sum other than zero is asked for.
  EXPECT_NE(host.FinalSize(), "0,000 KBytes");
  host.DeleteAllRows();
  // Deleting both rows is reported once, not once per row.
  EXPECT_EQ(host.changes, 3);
  EXPECT_EQ(host.GetRowCount(), 0);
  EXPECT_EQ(host.FinalSize(), "0,000 KBytes");
}

// A host given a list works on that very list and not on a copy: it sees the row inserted
// beforehand, and its DeleteAllRows empties the caller's list. The list is declared first and so
// outlives the host. The plain host also answers an OK/Cancel question with OK by itself, so code
// that asks can run without a user.
TEST(EncodingListHostModel, OverAListTheCallerOwns) {
  EncodingList list;
  list.Insert(RowOfSizes("0,005 KBytes", "0,050 KBytes"));
  EncodingListHost host(list);
  EXPECT_EQ(host.GetRowCount(), 1);
  EXPECT_EQ(host.FinalSize(), "0,055 KBytes");
  EXPECT_EQ(host.MessageBox("text", "caption", MessageButtons::OkCancel), kAnswerOk);
  host.DeleteAllRows();
  EXPECT_EQ(list.RowCount(), 0);
}

}  // namespace
}  // namespace zembrel
