// What zembrel-cli writes besides its results: the progress line, only on a
// terminal and never with --quiet, and results that stay apart from it.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/cli_support.h"
#include "support/test_support.h"

namespace zembrel {
namespace {

using test::Quote;

class CliProgress : public test::CliMoviesTest {
 protected:
  void SetUp() override { std::filesystem::remove(dir->File("low_oracle.dat")); }

  static std::string OracleArguments(const char* global) {
    return std::string(global) + " oracle --low " + Quote(movies->low) + " --fast " +
           Quote(movies->fast) + " --original " + Quote(movies->original);
  }

  // The command with stdout and stderr on a pseudo terminal, as `script` gives it.
  static test::CommandResult OnTerminal(const std::string& arguments) {
    return test::Run("script -qec " + Quote(Quote(test::CliBinary()) + " " + arguments) +
                     " /dev/null </dev/null");
  }
};

TEST_F(CliProgress, ATerminalGetsTheStatusLineRedrawnInPlace) {
  test::CommandResult r = OnTerminal(OracleArguments(""));
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("\r"), std::string::npos);
  EXPECT_NE(r.output.find("\x1b[K"), std::string::npos) << "clear to the end of the line";
  EXPECT_NE(r.output.find(" elapsed, "), std::string::npos) << r.output;
  EXPECT_NE(r.output.find(" left\x1b[K"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("Final AVI Size: "), std::string::npos) << r.output;
}

TEST_F(CliProgress, QuietOrNoTerminalShowNoProgress) {
  for (const char* global : {"--quiet", "-q"}) {
    test::CommandResult r = OnTerminal(OracleArguments(global));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output.find("\x1b[K"), std::string::npos) << global;
    EXPECT_EQ(r.output.find("intervall"), std::string::npos) << global;
  }
  // --quiet also after the command's name.
  test::CommandResult after = OnTerminal(OracleArguments("") + " --quiet");
  ASSERT_EQ(after.exitCode, 0) << after.output;
  EXPECT_EQ(after.output.find("\x1b[K"), std::string::npos);

  test::CliResult piped = test::RunCli(OracleArguments(""));
  ASSERT_EQ(piped.exitCode, 0) << piped.err;
  EXPECT_EQ(piped.err, "") << "nothing but messages on a stderr that is no terminal";
  EXPECT_EQ(piped.out.find('\r'), std::string::npos);
}

}  // namespace
}  // namespace zembrel
