// Which two movies of a ladder the screens show, for every kind of row and
// pick: the row's movie and its next-higher rung by default, a pick in
// place of either, and what is left when the row or a pick names no movie.

#include "ui/ladder_navigation.h"

#include <gtest/gtest.h>

namespace zembrel::ui {
namespace {

TEST(LadderScreenMoviesTest, TheRowsMovieAndItsNextHigherRungOrThePicks) {
  struct Case {
    int rowMovie, count, leftPick, rightPick;
    std::pair<int, int> shown;
  };
  const Case cases[] = {
      {0, 3, -1, -1, {0, 1}},   {1, 3, -1, -1, {1, 2}},
      {2, 3, -1, -1, {2, 1}},   {-1, 3, -1, -1, {0, 1}},  // no ladder row here: the first movie
      {7, 3, -1, -1, {0, 1}},                             // a movie the ladder does not have
      {0, 1, -1, -1, {0, 0}},                             // one movie beside itself
      {1, 3, 0, -1, {0, 2}},  // the right screen stays the row's next rung
      {1, 3, -1, 0, {1, 0}},    {1, 3, 2, 2, {2, 2}},
      {1, 3, 5, -7, {1, 2}},  // picks out of range leave it to the row
      {0, 0, -1, -1, {-1, -1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LadderScreenMovies(c.rowMovie, c.count, c.leftPick, c.rightPick), c.shown)
        << c.rowMovie << " of " << c.count << ", picks " << c.leftPick << " " << c.rightPick;
  }
}

}  // namespace
}  // namespace zembrel::ui
