#pragma once

// The steps of a ladder that `oracle`, `auto` and `full` chain: measuring K
// encodings of one movie against the original and choosing one per
// interval, the result printed, saved as a ladder project, and written as the
// final AVI from the chosen movies.

#include <memory>
#include <string>
#include <vector>

#include "cli/job_steps.h"
#include "cli/ladder_oracle_output.h"

namespace zembrel::cli {

struct LadderOracleOptions {
  std::vector<std::string> movies;
  std::string ladderOf;
  std::string metricsFile;  // empty: named after the first movie
  std::string metric = "psnr";
};

inline constexpr char kRoleLadderMetrics[] = "the ladder metrics file";

// The metrics file: --metrics-file, else the first movie's name up to its
// last "." and `_ladder.metrics`.
std::string LadderMetricsFileOf(const LadderOracleOptions& ladder,
                                const std::vector<std::string>& movies);

// What a ladder run has chosen, with its movies still open for the final.
struct LadderRun {
  std::vector<std::string> paths;  // the movies, in the user's order
  std::string original;
  std::vector<std::unique_ptr<CAVIFile>> movies;
  LadderMeasurement measurement;
  LadderMetric metric = LadderMetric::kPsnr;
  LadderGoal goal;
  LadderDecision decision;
  int64_t audioBytes = 0;

  LadderReport Report() const;
  std::vector<CAVIFile*> Movies() const;
};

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
