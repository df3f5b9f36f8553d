#pragma once

// Runs the built zembrel-cli the way a script does and makes the small movies
// its tests work on.

#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"

namespace zembrel::test {

struct CliResult {
  int exitCode = -1;
  std::string out;  // stdout
  std::string err;  // stderr
};

// The executable in the build tree.
std::string CliBinary();
// Runs zembrel-cli with `arguments`, a shell text whose parts the caller has
// quoted; stdout and stderr are kept apart, stdin is empty.
CliResult RunCli(const std::string& arguments);

// 64x48 at 25 fps, uncompressed bgr24 with 16-bit mono PCM at 22050 Hz, made
// by ffmpeg from testsrc2 and a sine. `extra` goes before the output name.
void MakeOriginal(const std::string& path, double seconds = 2, const std::string& extra = "");
// A DIV3 encoding of `original` with a key frame every 12 frames and no
// others, at a fixed quantiser (2 fine and large, 31 coarse and small); the
// audio copied as it is.
void EncodeDiv3(const std::string& original, const std::string& path, int quantiser);

// An original with its LOW (fine) and FAST (coarse) encodings in `folder`.
struct CliMovies {
  std::string original;
  std::string low;
  std::string fast;
};
CliMovies MakeCliMovies(const std::string& folder);

// A fixture whose tests share one set of small movies, made once per suite.
class CliMoviesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = new TempDir;
    movies = new CliMovies(MakeCliMovies(dir->path()));
  }
  static void TearDownTestSuite() {
    delete movies;
    movies = nullptr;
    delete dir;
    dir = nullptr;
  }

  inline static TempDir* dir = nullptr;
  inline static CliMovies* movies = nullptr;
};

}  // namespace zembrel::test
