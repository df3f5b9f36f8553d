#pragma once

// The ladder path of `oracle`: `--movie F` K times (or `--ladder-of O`) with
// `--original O` measures K encodings of one movie and chooses one per
// interval. The two-movie options and the ladder's exclude each other.

#include <CLI/CLI.hpp>
#include <memory>
#include <optional>
#include <string>

#include "cli/commands.h"
#include "cli/job_steps.h"
#include "cli/ladder_oracle_step.h"

namespace zembrel::cli {

// For a command that takes the oracle's choice options (--metric, --min-psnr,
// --target-psnr): --metric also takes psnr-mean and --min-psnr is a floor for
// either goal; what is left to check after parsing is in the Check functions.
std::shared_ptr<LadderOracleOptions> AddLadderChoiceOptions(CLI::App& command);
// After parsing, a ladder's choice: no two-movie option, a limit or a target,
// a target only by a PSNR metric; `ladderOptions` names the options that make
// the command a ladder's in the messages. Throws a CLI::ParseError.
void CheckLadderChoiceUsage(CLI::App& command, const LadderOracleOptions& ladder,
                            const std::string& ladderOptions);
// After parsing, the two-movie choice as before: --min-psnr only with
// --target-psnr, no psnr-mean.
void CheckTwoMovieChoiceUsage(CLI::App& command, const LadderOracleOptions& ladder);

// Adds --movie, --ladder-of and --metrics-file to `command`, which already has
// the oracle's options, with AddLadderChoiceOptions.
std::shared_ptr<LadderOracleOptions> AddLadderOracleOptions(CLI::App& command);

// In the command's callback: the ladder run when --movie or --ladder-of was
// given, writing the final to `finalOut` when there is one (`auto`); otherwise
// none, after the two-movie options' usage was checked (a CLI::ParseError
// when it is wrong).
CommandAction LadderOracleAction(CLI::App& command,
                                 const std::shared_ptr<LadderOracleOptions>& ladder,
                                 const std::shared_ptr<OracleSettings>& settings,
                                 std::optional<std::string> finalOut = std::nullopt);

}  // namespace zembrel::cli
