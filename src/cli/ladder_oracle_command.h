#pragma once

// The ladder path of `oracle`: `--movie F` K times (or `--ladder-of O`) with
// `--original O` measures K encodings of one movie and chooses one per
// interval. The two-movie options and the ladder's exclude each other.

#include <CLI/CLI.hpp>
#include <memory>

#include "cli/commands.h"
#include "cli/job_steps.h"
#include "cli/ladder_oracle_step.h"

namespace zembrel::cli {

// Adds --movie, --ladder-of and --metrics-file to `command`, which already has
// the oracle's options, and lets --metric take psnr-mean.
std::shared_ptr<LadderOracleOptions> AddLadderOracleOptions(CLI::App& command);

// In the command's callback: the ladder run when --movie or --ladder-of was
// given, writing the final to *finalOut when there is one (`auto`); otherwise
// none, after the two-movie options' usage was checked (a CLI::ParseError
// when it is wrong).
CommandAction LadderOracleAction(CLI::App& command,
                                 const std::shared_ptr<LadderOracleOptions>& ladder,
                                 const std::shared_ptr<OracleSettings>& settings,
                                 const std::string* finalOut = nullptr);

}  // namespace zembrel::cli
