// The chart window opens beside the main window, not over it.

#include "ui/window_placement.h"

#include <gtest/gtest.h>

namespace zembrel::ui {
namespace {

TEST(WindowPlacementTest, BesideTheOwnerWhereTheScreenHasRoom) {
  const QRect screen(0, 0, 1920, 1080);
  const QSize chart(780, 760);
  // The fourth owner ends at x = 500 + 900 = 1400, leaving 520 on the right against 500 on the
  // left, so the 780 wide chart goes right and shrinks to 520.
  struct Case {
    const char* name;
    QRect owner;
    QRect placed;
    bool over;  // overlaps the owner
  } const cases[] = {
      {"room on the right", {40, 40, 940, 680}, {980, 40, 780, 760}, false},
      {"room on the left only", {1000, 100, 900, 680}, {220, 100, 780, 760}, false},
      {"low on the screen: the top moves up", {40, 600, 940, 680}, {980, 320, 780, 760}, false},
      {"no room for the whole: narrowed", {500, 40, 900, 680}, {1400, 40, 520, 760}, false},
      {"too little room: as narrow as it gets", {300, 40, 1300, 680}, {1420, 40, 500, 760}, true},
      {"the left a little wider", {100, 40, 1750, 680}, {0, 40, 500, 760}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // 500 is the least width: with 320 free on the right, the fifth case keeps 500 and starts at
    // 1920 - 500 = 1420, over the owner.
    QRect placed = BesideOwner(c.owner, chart, 500, screen);
    EXPECT_EQ(placed, c.placed);
    EXPECT_TRUE(screen.contains(placed));
    // Rectangles that only share an edge do not intersect, so a chart starting at 980 clears an
    // owner spanning 40 to 979.
    EXPECT_EQ(placed.intersects(c.owner), c.over);
  }
}

}  // namespace
}  // namespace zembrel::ui
