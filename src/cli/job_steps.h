#pragma once

// The steps the commands chain: each prepares the creation job as the
// window's command does, runs its mode on the worker and says whether it did
// its work (kExitOk) or not (kExitFailure, with the reason on stderr).

#include <optional>
#include <string>

#include "cli/session.h"
#include "codec/avi_audio.h"
#include "codec/options.h"
#include "jobs/creation_job.h"
#include "jobs/output_checks.h"

namespace zembrel::cli {

// The oracle options dialog's fields, with its defaults.
struct OracleSettings {
  std::string low;
  std::string fast;
  std::string original;
  std::string oracleFile;  // empty: named after the LOW movie
  double oracleValue = 5;
  double comparisonValue = 1;
  std::optional<double> maxSizeKBytes;
  std::string saveProject;  // empty: no project file
  bool json = false;
  int threads = 0;  // 0: one per processor core
  OracleChoices choices;
  std::string curve;  // empty: no size-quality curve file
  int fps = 0;        // the rate LOW and FAST were written at from the original; 0: its own
};

struct CompressSettings {
  std::string input;
  CompressionOptions low;
  CompressionOptions fast;
  std::string lowOut;   // empty: named after the input
  std::string fastOut;  // empty: named after the input
  int threads = 0;      // 0: one per processor core
  bool json = false;    // print the movies written as JSON
  AudioOptions audio;   // what the original's audio becomes
  int fps = 0;          // 0: the original's own rate
};

// Refuses, before anything is touched, outputs that are the same file as an
// input or as one another; kExitOk when there are none.
int CheckOutputs(Session& session, const std::vector<JobFile>& inputs,
                 const std::vector<JobFile>& outputs);

// The files an oracle run reads (the three movies) and writes (the oracle
// file, which it may also read, and the project file when asked for one).
std::string OracleFileOf(const OracleSettings& settings);
std::vector<JobFile> OracleInputs(const OracleSettings& settings);
std::vector<JobFile> OracleOutputs(const OracleSettings& settings);

// "Auto Create Encoding List": mode 7 on the oracle's own copies of the three
// movies; the rows land in the host. Saves the project when asked to.
int RunOracleStep(Session& session, CCreationJob& job, const OracleSettings& settings);

// "Start Creating": the final AVI from the host's rows and the two movies;
// rows of a ladder take their frames from `ladder`, by number.
int WriteFinalStep(Session& session, CCreationJob& job, CAVIFile& low, CAVIFile& fast,
                   const std::string& out, const std::vector<CAVIFile*>& ladder = {});

// The names the compression writes: the given ones, or those made from the input's.
std::string LowOutOf(const CompressSettings& settings);
std::string FastOutOf(const CompressSettings& settings);

// The full creation's compression: LOW and FAST from the original in one pass.
int CompressStep(Session& session, CCreationJob& job, const CompressSettings& settings);

// Opens a movie the way the window's movie selection does; false after the
// failure has been shown.
bool OpenMovie(Session& session, CAVIFile& movie, const std::string& path);

// Prints what the oracle decided: the rows and the size, or JSON.
void PrintOracleResult(Session& session, CCreationJob& job, bool json);
// The two movies the two-codec pass wrote, as JSON on stdout.
void PrintCompressResult(Session& session, const CompressSettings& settings);

// Writes the equal-slope fit's size-quality curve as CSV; kExitFailure (told)
// when it cannot.
int WriteCurveStep(Session& session, const COracle& oracle, const std::string& path);

}  // namespace zembrel::cli
