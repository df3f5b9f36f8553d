// Paths with blanks and characters beyond ASCII, through every file the
// commands read and write.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/cli_support.h"
#include "support/json_support.h"
#include "support/test_support.h"

namespace zembrel {
namespace {

using test::CliResult;
using test::Quote;
using test::RunCli;

// Chains the commands in a folder whose name holds blanks and a two-byte UTF-8 letter, so each
// step feeds the next. The movies go to oracle, the project it saves goes to write, and the final
// AVI goes to merge and export-frame. That order has to stay, and the ASSERT on each exit code
// stops the chain where it first breaks. The last step names a file nobody made, to see the path
// in an error message.
TEST(CliPaths, BlanksAndUmlautsWork) {
  test::TempDir dir;
  std::string folder = dir.File("a b \xC3\xBC");
  std::filesystem::create_directory(folder);
  test::CliMovies movies = test::MakeCliMovies(folder);
  std::string movieArgs = "--low " + Quote(movies.low) + " --fast " + Quote(movies.fast) +
                          " --original " + Quote(movies.original);

  CliResult info = RunCli("info --json " + Quote(movies.low));
  ASSERT_EQ(info.exitCode, 0) << info.err;
  std::optional<test::Json> json = test::ParseJson(info.out);
  ASSERT_TRUE(json.has_value()) << info.out;
  EXPECT_EQ((*json)["file"].String(), movies.low);

  CliResult check = RunCli("check " + Quote(movies.low));
  ASSERT_EQ(check.exitCode, 0) << check.err;
  // rfind with start 0 can match only at the front, so this is a "begins with" test.
  EXPECT_EQ(check.out.rfind("Check for " + movies.low + "\n", 0), 0u) << check.out;

  // A hex escape takes in every hex digit after it, so the next letter must lie outside 0-9 and
  // a-f; here the j ends \xB6.
  std::string project = folder + "/pr\xC3\xB6ject one.ini";
  std::string final = folder + "/fin\xC3\xA4l movie.avi";
  CliResult oracle = RunCli("oracle " + movieArgs + " --save-project " + Quote(project));
  ASSERT_EQ(oracle.exitCode, 0) << oracle.err;
  // No option names this file; oracle has to place it in the movies' folder by itself.
  EXPECT_TRUE(std::filesystem::exists(folder + "/low_oracle.dat"));
  CliResult write = RunCli("write --project " + Quote(project) + " --out " + Quote(final));
  ASSERT_EQ(write.exitCode, 0) << write.err;
  EXPECT_EQ(test::ProbePackets(final, 0).size(), 50u);

  std::string merged = folder + "/m\xC3\xBC merged.avi";
  CliResult merge =
      RunCli("merge --out " + Quote(merged) + " " + Quote(final) + " " + Quote(movies.low));
  ASSERT_EQ(merge.exitCode, 0) << merge.err;
  // 50 packets of the final movie and 50 of the LOW movie.
  EXPECT_EQ(test::ProbePackets(merged, 0).size(), 100u);

  std::string bmp = folder + "/fr\xC3\xA4me.bmp";
  CliResult frame = RunCli("export-frame " + Quote(final) + " 3 --out " + Quote(bmp));
  ASSERT_EQ(frame.exitCode, 0) << frame.err;
  EXPECT_EQ(test::ProbeStreamField(bmp, 0, "width"), "64");

  CliResult missing = RunCli("check " + Quote(folder + "/n\xC3\xB6ne.avi"));
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.err.find("Failed to open AVI File: " + folder + "/n\xC3\xB6ne.avi"),
            std::string::npos)
      << "the name comes out as it went in: " << missing.err;
}

}  // namespace
}  // namespace zembrel
