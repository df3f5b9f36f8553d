// The ladder chooser's intervals as rows of the encoding list.

#include "jobs/ladder_rows.h"

#include <gtest/gtest.h>

#include "media/cavi_file.h"
#include "support/low_fast_movies_support.h"

namespace zembrel {
namespace {

// Turns chosen frame intervals into encoding rows through SetLadderRows and checks the rows kept
// on success and the empty list left on failure. Both tests share two opened movies; an interval's
// movie number indexes `movies` and `paths` alike, so the two vectors must keep the same order.
class LadderRows : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(first.Open(test::GetLowFastMovies().low));
    ASSERT_TRUE(second.Open(test::GetLowFastMovies().fast));
  }

  CAVIFile first;
  CAVIFile second;
  std::vector<CAVIFile*> movies{&first, &second};
  std::vector<std::string> paths{"ladder/first_q2.avi", "ladder/second_q8.avi"};
};

TEST_F(LadderRows, EachIntervalIsARowOfItsMovieInFrameOrder) {
  // Each interval ends at the frame where the next begins, and movie 1 comes first, so rows
  // grouped by movie would fail.
  std::vector<ChosenInterval> chosen = {{0, 100, 1}, {100, 250, 0}, {250, 300, 1}};
  EncodingList list;
  ASSERT_TRUE(SetLadderRows(list, movies, paths, chosen));
  ASSERT_EQ(list.RowCount(), 3);
  for (int r = 0; r < 3; ++r) {
    EXPECT_EQ(list.Values(r), RowValuesOf(chosen[size_t(r)])) << r;
    EXPECT_TRUE(IsLadderRow(list.Row(r)));
    int movie = chosen[size_t(r)].movie;
    EXPECT_EQ(list.Cell(r, kColumnEncoding), LadderEncodingText(movie, paths[size_t(movie)]));
    EXPECT_EQ(list.Row(r), *BuildEncodingRow(*movies[size_t(movie)], list.Values(r),
                                             list.Cell(r, kColumnEncoding)));
  }
}

TEST_F(LadderRows, AnIntervalThatMakesNoRowLeavesTheListEmpty) {
  struct Case {
    const char* what;
    std::vector<ChosenInterval> chosen;
  };
  // With two movies, index 2 is just past the end. Two cases put a valid interval before the bad
  // one, so a partial result would show.
  const Case cases[] = {
      {"a movie the ladder does not have", {{0, 100, 0}, {100, 300, 2}}},
      {"a negative movie", {{0, 300, -1}}},
      {"an interval without frames", {{0, 100, 0}, {100, 100, 1}}},
  };
  for (const Case& c : cases) {
    EncodingList list;
    // A row already present makes the count fall from 1 to 0, proving that failure also clears old
    // contents.
    list.Insert(*BuildEncodingRow(first, RowValues{0, 10, 0}, "Low Encoding"));
    EXPECT_FALSE(SetLadderRows(list, movies, paths, c.chosen)) << c.what;
    EXPECT_EQ(list.RowCount(), 0) << c.what;
  }
}

}  // namespace
}  // namespace zembrel
