// Every command refuses, before it touches anything, an output that is the
// same file as one of its inputs (the same name, another spelling, a hard or
// symbolic link) or as another of its outputs: exit 1, one message naming both
// files' roles, every file as it was and no new one.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include "support/cli_support.h"
#include "support/test_support.h"

namespace zembrel {
namespace {

using test::CliResult;
using test::Quote;
using test::RunCli;

// Every file of a folder with its bytes.
std::map<std::string, std::vector<uint8_t>> Snapshot(const std::string& folder) {
  // The map is keyed by bare file name, so two snapshots are equal only if the same names hold the
  // same bytes; the order in which the directory lists them has no effect.
  std::map<std::string, std::vector<uint8_t>> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    // is_regular_file() follows symbolic links, so a link to a movie is stored with that movie's
    // bytes. A directory gets an empty vector, and what lies inside it is not looked at.
    files[entry.path().filename().string()] = entry.is_regular_file()
                                                  ? test::ReadFileBytes(entry.path().string())
                                                  : std::vector<uint8_t>{};
  }
  return files;
}

class CliSameFile : public test::CliMoviesTest {};

// The folder is set up once with copies, links and a project, and the cases then run in it one
// after another. Each needs the folder as the setup left it, which the check at the end of the
// loop confirms.
TEST_F(CliSameFile, OutputsThatAreInputsAreRefused) {
  // The cases aim outputs at movies, so they work on copies here; a command that did write would
  // spoil these and not the fixture's own.
  test::TempDir work;
  const std::string& folder = work.path();
  std::string low = work.File("low.avi"), fast = work.File("fast.avi");
  std::string original = work.File("original.avi");
  for (auto [from, to] : {std::pair{movies->low, low}, std::pair{movies->fast, fast},
                          std::pair{movies->original, original}}) {
    // A copy is a new file, so none of the three counts as the same file as the fixture's movie;
    // only the links made below share one.
    std::filesystem::copy_file(from, to);
  }
  std::string project = work.File("project.ini");
  std::string movieArgs =
      "--low " + Quote(low) + " --fast " + Quote(fast) + " --original " + Quote(original);
  // The oracle writes a real project naming the copies. The `write` cases give no movie on the
  // command line, so their LOW and FAST movies can only come from this project.
  CliResult made = RunCli("oracle " + movieArgs + " --save-project " + Quote(project));
  ASSERT_EQ(made.exitCode, 0) << made.err;
  // A hard link has a path of its own but is the same file, so comparing names would not find it.
  // Without the assertion, a failed link would leave a case writing to a name that is simply new.
  ASSERT_EQ(link(fast.c_str(), work.File("fast_link.avi").c_str()), 0);
  ASSERT_EQ(link(original.c_str(), work.File("original_link.avi").c_str()), 0);
  // The metrics file of oracle file "movie" is "movie.metrics": here the LOW movie.
  ASSERT_EQ(link(low.c_str(), work.File("movie.metrics").c_str()), 0);
  std::filesystem::create_symlink(low, work.File("low_symlink.avi"));
  // The system walks each part of a path, so "sub/../fast.avi" opens only while "sub" exists.
  std::filesystem::create_directory(work.File("sub"));
  const std::string codecs = " --low-codec Low-Motion --fast-codec Fast-Motion";

  // outputRole is looked for after "Cannot write" and otherRole after "is the same file as", so
  // swapping them fails the case.
  struct Case {
    const char* name;
    std::string arguments;
    const char* outputRole;
    const char* otherRole;
  };
  // Some outputs clash with an input, others with a second output that the setup never made. For
  // those there is no file to compare: `full` derives original_low.avi from original.avi, the
  // oracle file "y" brings "y.metrics", and "same.avi" is spelled in two ways.
  const Case cases[] = {
      {"write over the LOW movie", "write --project " + Quote(project) + " --out " + Quote(low),
       "the final AVI", "the LOW movie"},
      {"write over the project", "write --project " + Quote(project) + " --out " + Quote(project),
       "the final AVI", "the project file"},
      {"write over a hard link of FAST",
       "write --project " + Quote(project) + " --out " + Quote(work.File("fast_link.avi")),
       "the final AVI", "the FAST movie"},
      {"merge over its first file",
       "merge --out " + Quote(low) + " " + Quote(low) + " " + Quote(fast), "the merged AVI",
       "the file to merge"},
      {"merge over another spelling of a file",
       "merge --out " + Quote(work.File("sub/../fast.avi")) + " " + Quote(low) + " " + Quote(fast),
       "the merged AVI", "the file to merge"},
      {"full over the original",
       "full --input " + Quote(original) + codecs + " --out " + Quote(original), "the final AVI",
       "the original movie"},
      {"full with the final AVI as its LOW movie",
       "full --input " + Quote(original) + codecs + " --out " +
           Quote(work.File("original_low.avi")),
       "the final AVI", "the LOW movie"},
      {"compress over the input",
       "compress --input " + Quote(original) + codecs + " --low-out " + Quote(original),
       "the LOW movie", "the original movie"},
      {"compress over a hard link of the input",
       "compress --input " + Quote(original) + codecs + " --fast-out " +
           Quote(work.File("original_link.avi")),
       "the FAST movie", "the original movie"},
      {"compress with one name for both movies",
       "compress --input " + Quote(original) + codecs + " --low-out " +
           Quote(work.File("same.avi")) + " --fast-out " + Quote(work.File("sub/../same.avi")),
       "the FAST movie", "the LOW movie"},
      {"oracle saving the project over a movie",
       "oracle " + movieArgs + " --save-project " + Quote(work.File("low_symlink.avi")),
       "the project file", "the LOW movie"},
      {"oracle with a movie as its oracle file",
       "oracle " + movieArgs + " --oracle-file " + Quote(fast), "the oracle file",
       "the FAST movie"},
      {"oracle whose metrics file is the LOW movie",
       "oracle " + movieArgs + " --oracle-file " + Quote(work.File("movie")), "the metrics file",
       "the LOW movie"},
      {"oracle saving the project over its metrics file",
       "oracle " + movieArgs + " --oracle-file " + Quote(work.File("y")) + " --save-project " +
           Quote(work.File("y.metrics")),
       "the project file", "the metrics file"},
      {"auto over the original", "auto " + movieArgs + " --out " + Quote(original), "the final AVI",
       "the original movie"},
      {"export-frame over its movie", "export-frame " + Quote(low) + " 0 --out " + Quote(low),
       "the picture", "the movie"},
  };
  // Taken after all the links and the project are in place, and only once: a case that changes the
  // folder makes the ones after it fail too.
  const auto before = Snapshot(folder);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CliResult r = RunCli("--quiet " + c.arguments);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    // The message is checked in two halves because the path of the output stands between them.
    EXPECT_NE(r.err.find(std::string("Cannot write ") + c.outputRole), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(std::string("is the same file as ") + c.otherRole), std::string::npos)
        << r.err;
    // Comparing inside EXPECT_TRUE keeps the movies' bytes out of a failure's output. A leftover
    // temporary file counts as a change as well.
    EXPECT_TRUE(Snapshot(folder) == before) << "a file was changed, made or removed";
  }
}

}  // namespace
}  // namespace zembrel
