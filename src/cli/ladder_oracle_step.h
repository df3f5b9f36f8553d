#pragma once

// The steps of a ladder that `oracle`, `auto` and `full` chain: the choice
// (jobs/ladder_choosing.h) from the command's options, the result printed,
// saved as a ladder project, and written as the final AVI from the chosen
// movies.

#include <string>
#include <vector>

#include "cli/job_steps.h"
#include "cli/ladder_oracle_output.h"
#include "jobs/ladder_choosing.h"

namespace zembrel::cli {

struct LadderOracleOptions {
  std::vector<std::string> movies;
  std::string ladderOf;
  std::string metricsFile;  // empty: named after the first movie
  std::string metric = "psnr";
};

// The metrics file: --metrics-file, else the first movie's name up to its
// last "." and `_ladder.metrics`.
std::string LadderMetricsFileOf(const LadderOracleOptions& ladder,
                                const std::vector<std::string>& movies);

LadderReport ReportOf(const LadderRun& run);

// What the step writes beyond the metrics file and the curve.
struct LadderStepFiles {
  std::string final;   // empty: none; else the movies must mix
  bool fresh = false;  // measure even when the metrics file holds these movies
};

// Finds the movies (--movie's, or the rungs beside --ladder-of's file),
// refuses outputs that are inputs, opens, measures (or reads the metrics
// file) and chooses; kExitOk with `run` filled, or kExitFailure (told).
int LadderOracleStep(Session& session, const LadderOracleOptions& ladder,
                     const OracleSettings& settings, const LadderStepFiles& files, LadderRun& run);

// Writes the curve when asked for, then prints the choice as text or JSON.
int PrintLadderResult(Session& session, const LadderRun& run, const OracleSettings& settings);

// The chosen intervals as rows in the host's list, saved as a ladder project
// when settings.saveProject names one.
int LadderRowsStep(Session& session, const LadderRun& run, const OracleSettings& settings);

// The final AVI from the host's rows and the run's movies.
int LadderFinalStep(Session& session, LadderRun& run, const std::string& out);

}  // namespace zembrel::cli
