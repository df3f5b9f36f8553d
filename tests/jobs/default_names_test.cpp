/*
 * Checks that each output name is made from the input path: the folder stays, the file name loses
 * what follows its last dot, and a suffix is added. A dot in a folder or at the start of the file
 * name does not count.
 */
#include "jobs/default_names.h"

#include <gtest/gtest.h>

#include <string>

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
    // Cuts the eight characters of "_low.avi", so "/a/b.c_low.avi" leaves "/a/b.c" as the stem of
    // the other four names.
    std::string base = std::string(c.low).substr(0, std::string(c.low).size() - 8);
    EXPECT_EQ(DefaultFastName(c.input), base + "_fast.avi");
    EXPECT_EQ(DefaultCreationOracleName(c.input), base + "_low_oracle.dat");
    EXPECT_EQ(DefaultFinalName(c.input), base + "_final.avi");
    EXPECT_EQ(DefaultOracleName(c.input), base + "_oracle.dat");
  }
}

}  // namespace
}  // namespace zembrel
