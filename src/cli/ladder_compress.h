#pragma once

// `compress --ladder SPEC --quantizers LIST`: the ladder compression, rungs of
// one codec that differ only in quantizer, from one pass over the original.

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "cli/session.h"
#include "codec/avi_audio.h"
#include "codec/options.h"

namespace zembrel::cli {

struct LadderSettings {
  std::string input;
  CompressionOptions codec;
  std::vector<int> quantizers;
  double keySeconds = 10;
  int keyOffset = 0;
  std::string outDir;  // empty: beside the input
  int threads = 0;     // 0: one per processor core
  AudioOptions audio;  // what the original's audio becomes, the same in every rung
};

// --ladder, --quantizers, --keyint, --key-offset, --out-dir on the compress command; the
// returned option is --ladder.
CLI::Option* AddLadderOptions(CLI::App& command, LadderSettings& settings);

// Checks what the options alone can tell (quantizers given, none twice);
// throws CLI11's validation error, a usage error.
void CheckLadderSettings(const LadderSettings& settings);

int RunLadderCompress(Session& session, const LadderSettings& settings);

}  // namespace zembrel::cli
