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
  double keySeconds = 0;  // 0: the codec's default (LadderKeySeconds)
  int keyOffset = -1;     // -1: the codec's default (LadderKeyOffset)
  std::string outDir;     // empty: beside the input
  int threads = 0;        // 0: one per processor core
  AudioOptions audio;     // what the original's audio becomes, the same in every rung
};

// --ladder, --quantizers, --keyint, --key-offset, --out-dir on the compress command; the
// returned option is --ladder.
CLI::Option* AddLadderOptions(CLI::App& command, LadderSettings& settings);

// Checks what the options alone can tell (quantizers given, none twice);
// throws CLI11's validation error, a usage error.
void CheckLadderSettings(const LadderSettings& settings);

// The rungs' key frames: --keyint and --key-offset, else for the
// fixed-quantizer codecs at most 5 seconds apart and two steps finer than the
// other frames, for x264 (which sets its key frames' quantizer itself) at most
// 10 seconds apart.
double LadderKeySeconds(const LadderSettings& settings);
int LadderKeyOffset(const LadderSettings& settings);

int RunLadderCompress(Session& session, const LadderSettings& settings);

}  // namespace zembrel::cli
