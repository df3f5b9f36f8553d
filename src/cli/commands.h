#pragma once

// The commands of zembrel-cli. Each group adds its subcommands to the app;
// the one the user names leaves its action in `action`, which main runs once
// the command line has been parsed.

#include <CLI/CLI.hpp>
#include <functional>

#include "cli/session.h"

namespace zembrel::cli {

using CommandAction = std::function<int(Session&)>;

// What our reader and decoder see of a file.
void AddInfoCommand(CLI::App& app, CommandAction& action);
void AddCheckCommand(CLI::App& app, CommandAction& action);
void AddExportFrameCommand(CLI::App& app, CommandAction& action);
// The encoding list and the final AVI.
void AddOracleCommand(CLI::App& app, CommandAction& action);
void AddWriteCommand(CLI::App& app, CommandAction& action);
void AddAutoCommand(CLI::App& app, CommandAction& action);
// The two-codec pass and the whole automatic creation.
void AddCompressCommand(CLI::App& app, CommandAction& action);
void AddFullCommand(CLI::App& app, CommandAction& action);
void AddMergeCommand(CLI::App& app, CommandAction& action);
void AddCodecsCommand(CLI::App& app, CommandAction& action);
// How close movies are to their original.
void AddQualityCommand(CLI::App& app, CommandAction& action);

}  // namespace zembrel::cli
