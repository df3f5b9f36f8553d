#pragma once

// The one job object that carries out every long operation of the program as a
// mode, on the worker thread: the final AVI, the two-codec compression, the
// merge and the oracle run. A command fills in the parameters, sets the mode and
// signals the worker; Execute runs the mode and reports through the host.

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "codec/options.h"
#include "jobs/job_host.h"
#include "jobs/ladder_choosing.h"
#include "jobs/thread_job.h"
#include "media/cavi_file.h"
#include "media/messages.h"
#include "oracle/oracle.h"

namespace zembrel {

class PauseGate;
class FrameEncoder;
class CWinBaseThread;

enum CreationMode {
  kModeWriteFinal = 2,
  kModeCompress = 3,
  kModeCompressAndClose = 4,
  kModeMerge = 6,
  kModeRunOracle = 7,
  kModeCompressLadder = 8,
  kModeCreateLadder = 9,
};

// The ladder compression: rungs of one codec that differ only in quantizer,
// with their key frames on the same frames.
struct LadderRequest {
  CompressionOptions codec;            // the codec's settings, without a quality
  std::vector<int> quantizers;         // one rung each, in this order
  std::vector<std::string> rungNames;  // the rungs' files, in the same order
  double keySeconds = 10;              // the longest distance between key frames
  int keyOffset = 0;                   // key frames' quantizer below the others'
};

// Why the quantizers cannot make a ladder (none, or one given twice), in the
// command line's words; the empty text when they can.
std::string QuantizerListRefusal(const std::vector<int>& quantizers);

// Why `request` cannot give rungs of an original of `fps` frames per second
// (no quantizer, a rung name missing, a codec or setting that cannot give
// rungs); the empty text when it can.
std::string LadderRequestRefusal(const LadderRequest& request, int fps);

// The LOW and FAST compression options the full creation collects.
class CompressionOptionsSource {
 public:
  virtual ~CompressionOptionsSource() = default;
  virtual CompressionOptions GetLowOptions() = 0;
  virtual CompressionOptions GetFastOptions() = 0;
};

// How the last run ended, for callers that need more than the status line
// (the command line's exit status). Reset at the start of every run.
struct JobOutcome {
  bool done = true;
  std::string failure;                // what failed, when not done
  std::vector<std::string> warnings;  // the run went on, but the user is told
  // What the run has shown through its host: whether the failure in a box of
  // its own (not when the messages that caused it were shown instead), and
  // how many of the warnings.
  bool failureShown = false;
  size_t warningsShown = 0;
};

class CCreationJob : public CThreadJob {
 public:
  CCreationJob();
  ~CCreationJob() override;

  void Execute() override;

  void SetMode(int mode) { mode_ = mode; }
  int GetMode() const { return mode_; }
  // Creates the final AVI; a failed creation is reported by the run.
  void SetFinalOutput(const std::string& name, int framesPerSecond);
  void OpenSources(const std::string& lowName, const std::string& fastName,
                   const std::string& movieName);

  // Two-codec compression.
  void SetupCompressedOutput(const std::string& name, int framesPerSecond, bool fast);

  // The ladder compression (mode 8) of `originalFile` by `ladder`.
  LadderRequest ladder;
  // The window's Full Creation of a ladder (mode 9): the rungs by `ladder`,
  // their choice by `ladderChoice` into `ladderRun` and `ladderRows`, and the
  // final AVI `ladderChoice.final` from them. The wait dialog ends with the
  // run; the window then loads what it made.
  LadderChoosing ladderChoice;
  LadderRun ladderRun;
  EncodingList ladderRows;

  // Merge.
  void ClearMergeSources();
  void AddMergeSource(const std::string& name);
  void CreateMergeOutput(const std::string& name);

  const JobOutcome& GetOutcome() const { return outcome_; }

  // Parameters, written by the commands before the worker is signalled.
  bool padAudio = true;
  std::string firstOutputName;
  std::string fastOutputName;
  std::atomic<bool> abort{false};
  JobHost* host = nullptr;
  double oracleValue = 0;
  double comparisonValue = 0;
  bool sizeLimitOn = false;
  double maxFinalSize = 0;
  std::string oracleFileName;
  // The decision's metric, the fit and the quality target (defaults: the
  // oracle's own rules).
  OracleChoices oracleChoices;
  CompressionOptionsSource* compressionOptionsSource = nullptr;
  bool reenable = true;
  int framesPerSecond = 25;
  // What the original's audio becomes in LOW and FAST.
  AudioOptions audioOptions;
  // The rate of the movies written from an original in another container; 0:
  // its own (the whole rate nearest its average).
  int originalFps = 0;
  // The LOW and FAST movies the final writer reads: the window's own objects.
  CAVIFile* lowMovie = nullptr;
  CAVIFile* fastMovie = nullptr;
  // The movies of a ladder, by number, for rows that name one ("Movie <n>:");
  // empty in the two-movie flow, where the rows name lowMovie or fastMovie.
  std::vector<CAVIFile*> ladderMovies;
  // The rows the final writer copies; none: the host's encoding list.
  const EncodingList* finalRows = nullptr;
  // The worker's pause gate, passed between frames and samples; none in tests.
  PauseGate* pauseGate = nullptr;
  // How many threads measuring and compressing use; 0: one per processor core.
  // Read once at the start of a run.
  std::atomic<int> threadCount{0};

  CAVIFile fastOutputFile;
  CAVIFile lowOutputFile;
  CAVIFile originalFile;
  CAVIFile finalOutputFile;
  std::vector<std::unique_ptr<CAVIFile>> mergeSources;
  CAVIFile mergeOutputFile;
  COracle oracle;

 private:
  friend class FinalAviWriter;

  void WriteFinal();
  void Compress();
  void CompressAndClose();
  void Merge();
  void RunOracle();
  void CompressLadder();
  void CreateLadder();
  bool WriteLadderFinal();

  // Blocks while the worker is paused; called between frames and samples, on
  // every thread of the run.
  void PausePoint();
  // The run failed: the outcome says why, and the user is told once: by the
  // media layer's messages that made it fail (`cause`), where there are any
  // (`what` then stays for the status line and the command line's last
  // word), or else by `what` in an error box.
  void Fail(const std::string& what, const MediaMessages& cause = {});
  // The run failed for a reason the user has been shown already (by the
  // oracle, or when the output could not be created): the outcome says why.
  void FailAsShown(const std::string& what);
  // Shows the media layer's messages through the host, in order.
  void Tell(const MediaMessages& messages);
  // Shows what opening `file` had for the user through the host; `opened`.
  bool ShowOpened(const CAVIFile& file, bool opened);
  // The run went on, but the user is told: every warning of a run in one
  // message at its end (or in the failure's message).
  void Warn(const std::string& what);
  void TellWarnings();

  // What the threads a run starts follow: the pause and the priority of the
  // worker that runs the job (when it runs on one).
  class HelperThreads : public JobThreadPolicy {
   public:
    explicit HelperThreads(CCreationJob& job) : job_(job) {}
    void Enter() override;
    void Leave() override;
    void PausePoint() override { job_.PausePoint(); }
    CWinBaseThread* worker = nullptr;

   private:
    CCreationJob& job_;
  };

  int mode_ = 0;
  JobOutcome outcome_;
  HelperThreads helperThreads_{*this};
  // The compressing streams of the two-codec pass, made by SetupCompressedOutput.
  // Shared pointers: their deleter comes from where the type is complete, so the
  // job's destructor does not need it.
  struct CompressingOutput;
  std::shared_ptr<CompressingOutput> lowCompressing_;
  std::shared_ptr<CompressingOutput> fastCompressing_;
  // The ladder's rungs and their files, while mode 8 runs.
  class LadderPass;
  std::vector<std::unique_ptr<CAVIFile>> rungFiles_;
  std::vector<std::shared_ptr<CompressingOutput>> rungOutputs_;
};

}  // namespace zembrel
