#pragma once

// Options that several commands take: the oracle's parameters and the codec
// settings of the two-codec pass.

#include <CLI/CLI.hpp>

#include "cli/job_steps.h"

namespace zembrel::cli {

// --oracle-file, --oracle-value, --comparison, --max-size, --save-project, --json.
void AddOracleParameterOptions(CLI::App& command, OracleSettings& settings);

// --threads N: how many threads measure or compress; `store` takes N.
void AddThreadsOption(CLI::App& command, std::function<void(int)> store);
// --metric, --fit, --target-psnr, --min-psnr, --curve: the choices beyond the
// oracle's own rules. Call after AddOracleParameterOptions.
void AddOracleChoiceOptions(CLI::App& command, OracleSettings& settings);

// A required compression options text (CODEC) or preset name, parsed into `target`.
CLI::Option* AddCodecOption(CLI::App& command, const std::string& name, CompressionOptions& target,
                            const std::string& description);

// The compression options a CODEC text names: a preset's, or its own text form.
Result<CompressionOptions> ParseCodecText(const std::string& text);

}  // namespace zembrel::cli
