#pragma once

// Choosing among the encodings of a ladder, as the command line's `oracle`,
// `auto` and `full` and the window's Full Creation do it: the movies found
// (given, or the rungs beside the original), the outputs checked against
// them, the movies opened, measured against the original (or their values
// read from the metrics file that holds them) and one chosen per interval
// for a size limit or a quality target; the choice then becomes rows.

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "avi/status.h"
#include "jobs/encoding_list.h"
#include "jobs/output_checks.h"
#include "media/cavi_file.h"
#include "oracle/ladder_decision.h"

namespace zembrel {

class JobThreadPolicy;
class OracleHost;

inline constexpr char kRoleLadderMetrics[] = "the ladder metrics file";

struct LadderChoosing {
  std::vector<std::string> movies;  // the encodings, in the user's order, or
  std::string ladderOf;             // the original whose rungs O_q<Q>.avi lie beside it
  std::string original;             // empty: ladderOf
  std::string metricsFile;          // empty: named after the first movie
  std::string metric = "psnr";      // a name LadderMetricFromName knows
  std::optional<double> maxSizeKBytes;
  std::optional<double> targetPsnr;
  std::optional<double> minPsnr;
  int threads = 0;     // 0: one per processor core
  bool fresh = false;  // measure even when the metrics file holds these movies
  std::string final;   // the final AVI to come (empty: none): then the movies must mix
  // The run's outputs besides the metrics file, checked with it.
  std::vector<JobFile> outputs;
  const std::atomic<bool>* abort = nullptr;  // the user's abort, seen while measuring
};

// What a ladder run has chosen, with its movies still open for the final.
struct LadderRun {
  std::vector<std::string> paths;  // the movies, in the user's order
  std::string original;
  std::vector<std::unique_ptr<CAVIFile>> movies;
  LadderMeasurement measurement;
  LadderMetric metric = LadderMetric::kPsnr;
  LadderGoal goal;
  LadderDecision decision;
  int64_t audioBytes = 0;  // of the first movie, which every final of the ladder carries

  std::vector<CAVIFile*> Movies() const;
};

// The metrics file: `metricsFile`, else the first movie's name up to its
// last "." and `_ladder.metrics`.
std::string LadderMetricsFileOf(const std::string& metricsFile,
                                const std::vector<std::string>& movies);

// Finds the movies, refuses outputs that are inputs, opens, measures (or reads
// the metrics file) and chooses, with the progress and the notes (the metrics
// file measured again, a goal not met) on `host`. A failure says why; its
// message is empty when the failure has been told already (a movie that does
// not open says so itself).
Status ChooseLadder(OracleHost& host, const LadderChoosing& choosing, LadderRun& run,
                    JobThreadPolicy* policy = nullptr);

// The chosen intervals as the rows of `rows`.
Status SetLadderRunRows(const LadderRun& run, EncodingList& rows);

}  // namespace zembrel
