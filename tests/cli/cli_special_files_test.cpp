// Files that are no regular files: a FIFO given as an input is refused at
// once with a message instead of waiting for a writer forever, and a FIFO
// given as an output is refused instead of being replaced.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "support/cli_support.h"
#include "support/test_support.h"

namespace zembrel {
namespace {

using test::Quote;

class CliSpecialFiles : public test::CliMoviesTest {};

TEST_F(CliSpecialFiles, FifosAreRefusedWithoutWaiting) {
  test::TempDir work;
  std::string fifo = work.File("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string out = work.File("out.avi");
  std::string movieArgs =
      " --fast " + Quote(movies->fast) + " --original " + Quote(movies->original);
  struct Case {
    const char* name;
    std::string arguments;
    const char* says;
  };
  const Case cases[] = {
      {"check", "check " + Quote(fifo), "it is a FIFO"},
      {"merge input", "merge --out " + Quote(out) + " " + Quote(fifo), "it is a FIFO"},
      {"compress input",
       "compress --input " + Quote(fifo) + " --low-codec Low-Motion --fast-codec Fast-Motion",
       "it is a FIFO"},
      {"oracle movie", "oracle --low " + Quote(fifo) + movieArgs, "it is a FIFO"},
      {"project", "write --project " + Quote(fifo) + " --out " + Quote(out),
       "Cannot read the project file"},
      {"merge output", "merge --out " + Quote(fifo) + " " + Quote(movies->low),
       "not a regular file"},
      {"export-frame output", "export-frame " + Quote(movies->low) + " 0 --out " + Quote(fifo),
       "not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::CommandResult r =
        test::Run("timeout 20 " + Quote(test::CliBinary()) + " --quiet " + c.arguments);
    EXPECT_EQ(r.exitCode, 1) << "124 is a hang: " << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(fifo), std::string::npos) << r.output;
    struct stat st;
    ASSERT_EQ(stat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_FALSE(test::Run("test -e " + Quote(out)).exitCode == 0) << "nothing written";
  }
}

}  // namespace
}  // namespace zembrel
