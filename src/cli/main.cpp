// zembrel-cli: the program's jobs without the window, for scripts and tests.
// Results go to stdout, messages and progress to stderr. Exit status 0 when
// the command did its work, 1 when it failed, 2 for wrong usage.

#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/manual_page.h"
#include "cli/session.h"

namespace {

using namespace zembrel::cli;

void AddCommands(CLI::App& app, CommandAction& action) {
  AddInfoCommand(app, action);
  AddCheckCommand(app, action);
  AddExportFrameCommand(app, action);
  AddOracleCommand(app, action);
  AddWriteCommand(app, action);
  AddAutoCommand(app, action);
  AddCompressCommand(app, action);
  AddFullCommand(app, action);
  AddMergeCommand(app, action);
  AddCodecsCommand(app, action);
  AddQualityCommand(app, action);
}

// CLI11 takes a word it does not know for an argument of the program and
// asks for a command; the user had named one, and hears so.
bool NamesUnknownCommand(const CLI::App& app, int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string word = argv[i];
    if (word == "--progress") ++i;  // the one global option with a value of its own
    if (!word.empty() && word[0] == '-') continue;
    std::vector<const CLI::App*> commands = app.get_subcommands({});
    for (const CLI::App* command : commands) {
      if (command->get_name() == word) return false;
    }
    std::string names;
    for (size_t k = 0; k < commands.size(); ++k)
      names += (k == 0 ? "" : k + 1 == commands.size() ? " and " : ", ") + commands[k]->get_name();
    std::fprintf(
        stderr,
        "%s: %s is not a command; the commands are %s.\nRun with --help for more information.\n",
        kProgramName, word.c_str(), names.c_str());
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app(
      "Builds a compact AVI from a low-motion (LOW) and a fast-motion (FAST) "
      "encoding of one movie, taking each key-frame interval from one of them.",
      kProgramName);
  GlobalOptions global;
  // As GNU tools print it: the program's name, then its version.
  app.set_version_flag("--version", std::string(kProgramName) + " " + ZEMBREL_VERSION);
  app.add_flag("-q,--quiet", global.quiet, "No progress display");
  app.add_option("--progress", global.progress,
                 "bar: the status line on a terminal (the default); json: one JSON object a line "
                 "on stderr (job, percent, frame, elapsed and left in milliseconds)")
      ->check(CLI::IsMember({"bar", "json"}));
  // The global flag works after the command's name too.
  app.fallthrough();
  CommandAction action;
  AddCommands(app, action);
  app.require_subcommand(1);
  // For the build, which writes the manual page with it; not for users.
  if (argc == 2 && std::string(argv[1]) == "--manual-page") {
    std::fputs(ManualPage(app, ZEMBREL_VERSION).c_str(), stdout);
    return std::fflush(stdout) == 0 ? kExitOk : kExitFailure;
  }
  if (NamesUnknownCommand(app, argc, argv)) return kExitUsage;
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    return app.exit(error) == 0 ? kExitOk : kExitUsage;
  }
  Session session(global);
  int status = action(session);
  // Results that did not reach stdout (a full disk, a closed pipe) are a failure too.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    return session.Fail("The results could not be written to the standard output.");
  }
  return status;
}
