// zembrel-cli's command line itself: help, version, and the exit status of
// wrong usage (2) against files that fail (1).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/cli_support.h"
#include "support/test_support.h"

namespace zembrel {
namespace {

using test::Quote;
using test::RunCli;
using test::TempDir;

// The help tests run over this list, so a new command is checked only once it is added here.
// "quality" is not in it: the manual page test appends it to its own copy, and the message for an
// unknown command spells out its own list.
const std::vector<std::string> kCommands = {"info", "check",    "export-frame", "oracle", "write",
                                            "auto", "compress", "full",         "merge",  "codecs"};

TEST(CliUsage, HelpOfTheProgramNamesEveryCommand) {
  test::CliResult r = RunCli("--help");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  for (const std::string& command : kCommands) {
    EXPECT_NE(r.out.find(command), std::string::npos) << command;
  }
}

// Most of these commands would be wrong usage without their required options; --help has to win
// over that, exit with 0 and print to stdout.
TEST(CliUsage, EveryCommandHasHelp) {
  for (const std::string& command : kCommands) {
    test::CliResult r = RunCli(command + " --help");
    EXPECT_EQ(r.exitCode, 0) << command << "\n" << r.err;
    EXPECT_NE(r.out.find("Usage"), std::string::npos) << command << "\n" << r.out;
  }
}

// The version the top CMakeLists.txt gives the project.
std::string ProjectVersion() {
  // If the file cannot be opened the text stays empty, the search finds nothing and "?" is
  // returned, which makes the version test fail with a readable difference.
  std::ifstream in(std::string(ZEMBREL_SOURCE_DIR) + "/CMakeLists.txt");
  std::stringstream text;
  text << in.rdbuf();
  std::smatch match;
  // The match keeps iterators into the searched string, so the text needs a name and has to live
  // until match[1] has been copied out.
  std::string s = text.str();
  if (!std::regex_search(s, match, std::regex(R"(project\(zembrel VERSION ([0-9.]+))"))) return "?";
  return match[1];
}

// As GNU tools print it: the program's name and the version.
TEST(CliUsage, VersionIsTheProjectVersion) {
  test::CliResult r = RunCli("--version");
  ASSERT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "zembrel-cli " + ProjectVersion() + "\n");
}

// What a user reads after a slip: the range in words, the commands there are.
TEST(CliUsage, UsageMessagesSayWhatIsAllowed) {
  struct Case {
    std::string arguments;
    std::string message;  // the start of stderr
  };
  // A bad option value is reported under the option's name, an unknown command under the
  // program's. 1e40 is refused and repeated as typed. In the last case the global -q comes first,
  // and still frobnicate is taken as the command, not a.avi.
  const Case cases[] = {
      {"oracle --low l --fast f --original o --threads 0",
       "--threads: a thread count is a whole number of 1 or more, not 0\n"},
      {"compress --input o --low-codec Low-Motion --fast-codec Fast-Motion --threads 1e40",
       "--threads: a thread count is a whole number of 1 or more, not 1e40\n"},
      {"frobnicate",
       "zembrel-cli: frobnicate is not a command; the commands are info, check, export-frame, "
       "oracle, write, auto, compress, full, merge, codecs and quality.\n"},
      {"-q frobnicate a.avi", "zembrel-cli: frobnicate is not a command;"},
  };
  for (const Case& c : cases) {
    test::CliResult r = RunCli(c.arguments);
    EXPECT_EQ(r.exitCode, 2) << c.arguments;
    // rfind with position 0 can match only at the very start, so 0 means "begins with" and
    // anything else is npos.
    EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << c.arguments << "\n" << r.err;
    // The limit catches a long usage text printed after the message.
    EXPECT_LT(r.err.size(), 300u) << r.err;
  }
}

// The files named here need not exist: status 2 instead of 1 shows that the command line is judged
// before a file is opened.
TEST(CliUsage, WrongUsageExitsWithTwo) {
  const std::vector<std::string> cases = {
      "",                                                         // no command
      "frobnicate",                                               // no such command
      "info",                                                     // FILE missing
      "info a.avi --no-such-option",                              // unknown option
      "export-frame a.avi notanumber --out x.bmp",                // N not a number
      "export-frame a.avi 3",                                     // --out missing
      "oracle --low l.avi --fast f.avi",                          // --original missing
      "oracle --low l --fast f --original o --oracle-value 2,5",  // decimal comma
      "oracle --low l --fast f --original o --comparison abc",
      "oracle --low l --fast f --original o --max-size -3",  // negative limit
      "oracle --low l --fast f --original o --threads 0",
      "compress --input o.avi --low-codec Low-Motion --fast-codec Fast-Motion --threads x",
      "compress --input o.avi --low-codec nosuchcodec --fast-codec Fast-Motion",
      "compress --input o.avi --low-codec Low-Motion",  // --fast-codec missing
      "merge a.avi b.avi",                              // --out missing
      "write --out x.avi",                              // --project missing
  };
  for (const std::string& arguments : cases) {
    test::CliResult r = RunCli(arguments);
    EXPECT_EQ(r.exitCode, 2) << "arguments: " << arguments << "\n" << r.err;
    // Only the call without arguments may print to stdout; after any other slip, a script reading
    // the results gets nothing.
    EXPECT_TRUE(r.out.empty() || arguments.empty()) << arguments << "\n" << r.out;
  }
}

// The option names a --help text lists: "-h,--help" gives -h and --help.
std::vector<std::string> OptionsInHelp(const std::string& help) {
  std::vector<std::string> names;
  std::istringstream lines(help);
  std::string line;
  // An option line has exactly two spaces before its first minus sign, so deeper indented
  // description lines are passed over. The match ends at the first character that is not a
  // lowercase letter, a minus sign or a comma leading to another name.
  const std::regex option(R"(^  (-[-a-z]+(,--?[-a-z]+)*))");
  while (std::getline(lines, line)) {
    std::smatch match;
    if (!std::regex_search(line, match, option)) continue;
    std::string list = match[1];
    // For "-h,--help" the comma is at 2, giving "-h" and a new start at 3; no further comma is
    // found, so the end, 9, serves as one and "--help" follows. Start is then 10 and the loop
    // ends.
    for (size_t start = 0; start < list.size();) {
      size_t comma = list.find(',', start);
      if (comma == std::string::npos) comma = list.size();
      names.push_back(list.substr(start, comma - start));
      start = comma + 1;
    }
  }
  return names;
}

// A name as roff text: every minus sign escaped.
std::string Roff(const std::string& text) {
  std::string out;
  // "--json" becomes "\-\-json". Command headings go through here too, as "export-frame" has a
  // minus sign of its own.
  for (char c : text) out += c == '-' ? std::string("\\-") : std::string(1, c);
  return out;
}

// The manual page is made from the command definitions; it lists, in each
// command's section, every option that command's --help lists, and the
// build installs exactly that page.
TEST(CliUsage, TheManualPageListsEveryOptionOfTheHelp) {
  test::CliResult page = RunCli("--manual-page");
  ASSERT_EQ(page.exitCode, 0) << page.err;
  std::vector<std::string> commands = kCommands;
  commands.push_back("quality");
  for (const char* section : {"CODEC SPEC", "EXIT STATUS", "FILES", "ENVIRONMENT", "EXAMPLES"})
    EXPECT_NE(page.out.find(std::string(".SH ") + section + "\n"), std::string::npos) << section;
  std::vector<std::string> global = OptionsInHelp(RunCli("--help").out);
  // A lower limit, so that a changed help layout in which OptionsInHelp finds nothing fails here
  // instead of passing through an empty loop.
  EXPECT_GE(global.size(), 4u);
  size_t commandsAt = page.out.find(".SH COMMANDS\n");
  ASSERT_NE(commandsAt, std::string::npos);
  for (const std::string& name : global) {
    // Only the part before COMMANDS is searched; a command's option of the same name further down
    // does not count.
    EXPECT_NE(page.out.substr(0, commandsAt).find("\\fB" + Roff(name) + "\\fR"), std::string::npos)
        << "global option " << name;
  }
  for (const std::string& command : commands) {
    size_t at = page.out.find(".SS " + Roff(command) + "\n");
    ASSERT_NE(at, std::string::npos) << command;
    // The section runs to the next line starting with ".S", which both .SS and .SH do. For a last
    // section end is npos, and substr then takes all that is left.
    size_t end = page.out.find("\n.S", at + 1);
    std::string section = page.out.substr(at, end - at);
    std::vector<std::string> options = OptionsInHelp(RunCli(command + " --help").out);
    // "-h,--help" alone already gives two names, so fewer means the help was not understood.
    EXPECT_GE(options.size(), 2u) << command;
    for (const std::string& name : options) {
      // The closing \fR makes the whole name count: "--low-codec" in the page does not stand in
      // for "--low".
      EXPECT_NE(section.find("\\fB" + Roff(name) + "\\fR"), std::string::npos)
          << command << " " << name;
    }
  }
  std::string built = std::string(ZEMBREL_BINARY_DIR) + "/man/zembrel-cli.1";
  // A build that made no page skips this; a page that is there has to match byte for byte, so a
  // stale one fails.
  if (std::filesystem::exists(built)) {
    std::vector<uint8_t> bytes = test::ReadFileBytes(built);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), page.out) << "the page the build made";
  }
}

TEST(CliUsage, DecimalsAreReadWithAPointWhateverTheLocale) {
  // Only the parse is of interest here: the files do not exist, so the
  // command gets past its options and fails on the first movie (1, not 2).
  for (const char* value : {"2.5", "-5", "+7", "1e1", "0"}) {
    // The value is an argument of its own, so status 1 for "-5" also shows that it was read as a
    // number and not as an unknown option.
    test::CliResult r = RunCli(
        "oracle --low /nonexistent/l.avi --fast f --original o "
        "--oracle-value " +
        std::string(value) + " --comparison 0.25");
    EXPECT_EQ(r.exitCode, 1) << value << "\n" << r.err;
  }
}

// Gives each test two bad inputs: a path where no file is made, and a file whose bytes are no AVI.
class CliFailures : public ::testing::Test {
 protected:
  void SetUp() override {
    missing = dir.File("missing.avi");
    damaged = dir.File("damaged.avi");
    std::vector<uint8_t> garbage(4096);
    // A fixed pattern, the same on every run: the bytes begin 7, 138, 13, so the file does not
    // start with the "RIFF" of an AVI.
    for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = uint8_t(i * 131 + 7);
    test::WriteFileBytes(damaged, garbage);
  }
  TempDir dir;
  std::string missing;
  std::string damaged;
};

// Here the command lines are correct and only the files are bad, so the status is 1 where
// WrongUsageExitsWithTwo expects 2.
TEST_F(CliFailures, MissingAndDamagedFilesExitWithOne) {
  // Shared by `auto`, `merge` and `write`; none of them may create it, so one check after both
  // loops is enough.
  std::string out = Quote(dir.File("out.avi"));
  for (const std::string& file : {missing, damaged}) {
    const std::vector<std::string> cases = {
        "info " + Quote(file),
        "info --json " + Quote(file),
        "check " + Quote(file),
        "export-frame " + Quote(file) + " 0 --out " + Quote(dir.File("x.bmp")),
        "oracle --low " + Quote(file) + " --fast " + Quote(file) + " --original " + Quote(file),
        "auto --low " + Quote(file) + " --fast " + Quote(file) + " --original " + Quote(file) +
            " --out " + out,
        "compress --input " + Quote(file) + " --low-codec Low-Motion --fast-codec Fast-Motion",
        "merge --out " + out + " " + Quote(file),
        "write --project " + Quote(file) + " --out " + out,
    };
    for (const std::string& arguments : cases) {
      test::CliResult r = RunCli(arguments);
      EXPECT_EQ(r.exitCode, 1) << arguments << "\n" << r.err;
      EXPECT_NE(r.err.find("zembrel-cli: "), std::string::npos) << arguments << "\n" << r.err;
      // This holds for `info --json` too: on failure there is no partial object on stdout.
      EXPECT_TRUE(r.out.empty()) << arguments << "\n" << r.out;
    }
  }
  EXPECT_FALSE(std::filesystem::exists(dir.File("out.avi"))) << "a failed command left an output";
}

// The file is named once, first, whatever the reader found wrong with it.
TEST_F(CliFailures, AFileThatIsNotAnAviIsNamedOnce) {
  std::string text = dir.File("notes.avi");
  // Six bytes, too short even for the 12-byte header of a RIFF file; the reader still has to call
  // it no AVI file.
  test::WriteFileBytes(text, {'h', 'e', 'l', 'l', 'o', '\n'});
  struct Case {
    std::string file;
    std::string reason;
  };
  const Case cases[] = {
      {text, "not an AVI file"},
      {missing, "cannot open: No such file or directory"},
  };
  for (const Case& c : cases) {
    test::CliResult r = RunCli("check " + Quote(c.file));
    EXPECT_EQ(r.exitCode, 1);
    // The whole of stderr is compared, so a second mention of the path or an extra line fails.
    EXPECT_EQ(r.err, "zembrel-cli: Failed to open AVI File: " + c.file + " " + c.reason + "\n");
  }
}

TEST_F(CliFailures, AFailedOpenIsOneLineNamingTheFile) {
  test::CliResult r = RunCli("check " + Quote(missing));
  ASSERT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err.find("zembrel-cli: Failed to open AVI File: " + missing), 0u) << r.err;
  EXPECT_EQ(r.err.find('\r'), std::string::npos);
  EXPECT_EQ(r.err.back(), '\n');
  // The first newline is also the last character, which means exactly one line.
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "more than one line: " << r.err;
}

}  // namespace
}  // namespace zembrel
