#pragma once

// zembrel-cli.1, made from the command line's own definitions: every
// command with the options --help lists for it, then what a line of --help
// cannot hold (the codec SPEC syntax, exit status, files, environment,
// examples). The build writes it with `zembrel-cli --manual-page`, so the
// page cannot drift from --help.

#include <CLI/CLI.hpp>
#include <string>

namespace zembrel::cli {

std::string ManualPage(const CLI::App& app, const std::string& version);

}  // namespace zembrel::cli
