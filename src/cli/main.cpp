// zembrel-cli: the program's jobs without the window, for scripts and tests.
// Results go to stdout, messages and progress to stderr. Exit status 0 when
// the command did its work, 1 when it failed, 2 for wrong usage.

#include <CLI/CLI.hpp>
#include <cstdio>

#include "cli/commands.h"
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

}  // namespace

int main(int argc, char** argv) {
  CLI::App app(
      "Builds a compact AVI from a low-motion (LOW) and a fast-motion (FAST) "
      "encoding of one movie, taking each key-frame interval from one of them.",
      kProgramName);
  GlobalOptions global;
  app.set_version_flag("--version", std::string(ZEMBREL_VERSION));
  app.add_flag("-q,--quiet", global.quiet, "No progress display");
  // The global flag works after the command's name too.
  app.fallthrough();
  CommandAction action;
  AddCommands(app, action);
  app.require_subcommand(1);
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
