/*
 * Pins the output file names derived from an input path, and the search that finds ladder files on
 * disk again. Names are compared as whole strings, while the search runs over real files written
 * to a temporary folder.
 */
#include "jobs/default_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace zembrel {
namespace {

// The made-up names sit beside the file they come from, whatever its name.
TEST(DefaultNames, BesideTheInputFromItsNameWithoutExtension) {
  struct Case {
    const char* input;
    const char* low;
  };
  const Case cases[] = {
      {"D:/movies/clip.avi", "D:/movies/clip_low.avi"},
      {"clip.avi", "clip_low.avi"},
      {"movie2", "movie2_low.avi"},
      {"dir.d/movie", "dir.d/movie_low.avi"},
      {"/a/.hidden", "/a/.hidden_low.avi"},
      {"/a/b.c.avi", "/a/b.c_low.avi"},
      {"/a/movie.", "/a/movie_low.avi"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(DefaultLowName(c.input), c.low);
    // The last 8 characters are `_low.avi`, so `/a/b.c_low.avi` leaves `/a/b.c`, the stem the
    // other four names must share.
    std::string base = std::string(c.low).substr(0, std::string(c.low).size() - 8);
    EXPECT_EQ(DefaultFastName(c.input), base + "_fast.avi");
    EXPECT_EQ(DefaultCreationOracleName(c.input), base + "_low_oracle.dat");
    EXPECT_EQ(DefaultFinalName(c.input), base + "_final.avi");
    EXPECT_EQ(DefaultOracleName(c.input), base + "_oracle.dat");
  }
}

// Rungs: `_q<Q>.avi` in the order given, beside the input or in a folder;
// found again on disk by ascending quantizer, other names left alone.
TEST(DefaultNames, LadderRungsAreNamedByQuantizerAndFoundAgain) {
  EXPECT_EQ(LadderRungNames("/a/clip.avi", {4, 2, 12}),
            (std::vector<std::string>{"/a/clip_q4.avi", "/a/clip_q2.avi", "/a/clip_q12.avi"}));
  EXPECT_EQ(LadderRungNames("/a/clip.avi", {3}, "/out"),
            std::vector<std::string>{"/out/clip_q3.avi"});
  // A folder that already ends in a slash must not get a second one.
  EXPECT_EQ(LadderRungNames("clip", {3}, "/out/"), std::vector<std::string>{"/out/clip_q3.avi"});

  test::TempDir dir;
  // Only three of these eight may be found: `q04` has a leading zero, `qx` no number, `.part`
  // follows the extension, and `clipper` and `_low` do not match the stem and `_q`.
  for (const char* name : {"clip_q12.avi", "clip_q2.avi", "clip_q4.avi", "clip_q04.avi",
                           "clip_qx.avi", "clip_q5.avi.part", "clipper_q3.avi", "clip_low.avi"}) {
    test::WriteFileBytes(dir.File(name), {1});
  }
  std::vector<FoundRung> found = FindLadderRungs(dir.File("clip.avi"));
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].quantizer, 2);
  EXPECT_EQ(found[0].path, dir.File("clip_q2.avi"));
  EXPECT_EQ(found[1].quantizer, 4);
  EXPECT_EQ(found[2].quantizer, 12);
  // A folder that does not exist gives an empty result, not a failure.
  EXPECT_TRUE(FindLadderRungs(dir.File("none/clip.avi")).empty());
}

}  // namespace
}  // namespace zembrel
