/*
 * Runs the command-line program through the shell, collecting its output, error text and exit
 * code, and drives ffmpeg to make test movies. RunCli reads stdout through a pipe while stderr
 * goes to a scratch file that is read once the process has ended. The encodings are made from the
 * original, so that has to exist first.
 */
#include "support/cli_support.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "support/test_support.h"

namespace zembrel::test {
namespace {

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

std::string CliBinary() { return std::string(ZEMBREL_BINARY_DIR) + "/zembrel-cli"; }

CliResult RunCli(const std::string& arguments) {
  TempDir scratch;
  std::string errFile = scratch.File("stderr");
  // The braces put the whole command under one stderr redirect, even if the arguments form a
  // pipeline.
  std::string line =
      "{ " + Quote(CliBinary()) + " " + arguments + " </dev/null ; } 2>" + Quote(errFile);
  CliResult result;
  FILE* pipe = popen(line.c_str(), "r");
  if (!pipe) return result;
  std::array<char, 65536> buffer;
  size_t n;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
    result.out.append(buffer.data(), n);
  // The pipe is read to its end first: pclose waits for the child, which could be blocked on a
  // full pipe.
  int status = pclose(pipe);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.err = ReadText(errFile);
  return result;
}

void MakeOriginal(const std::string& path, double seconds, const std::string& extra) {
  Ffmpeg(
      "-f lavfi -i testsrc2=size=64x48:rate=25 -f lavfi -i sine=frequency=440:sample_rate=22050 "
      "-t " +
      std::to_string(seconds) + " -c:v rawvideo -pix_fmt bgr24 -c:a pcm_s16le " + extra + " " +
      Quote(path));
}

void EncodeDiv3(const std::string& original, const std::string& path, int quantiser) {
  // The huge scene-cut threshold leaves only -g to place key frames: 50 frames get them at 0, 12,
  // 24, 36 and 48.
  Ffmpeg("-i " + Quote(original) + " -c:v msmpeg4 -vtag DIV3 -g 12 -sc_threshold 1000000000 -q:v " +
         std::to_string(quantiser) + " -c:a copy " + Quote(path));
}

CliMovies MakeCliMovies(const std::string& folder) {
  CliMovies movies{folder + "/original.avi", folder + "/low.avi", folder + "/fast.avi"};
  MakeOriginal(movies.original);
  EncodeDiv3(movies.original, movies.low, 2);
  EncodeDiv3(movies.original, movies.fast, 31);
  return movies;
}

}  // namespace zembrel::test
