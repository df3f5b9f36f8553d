#pragma once

// The oracle: divides the LOW movie into key-frame intervals, measures how far
// the LOW and the FAST frames of each interval are from the original's, caches
// the measurements in the oracle file, decides per interval which movie the
// final AVI takes, and can switch intervals to their smaller encoding to meet a
// size limit. Its results reach the encoding list through the host.

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "media/cavi_file.h"
#include "oracle/interval_metrics.h"
#include "oracle/job_threads.h"
#include "oracle/metrics_file.h"
#include "oracle/oracle_host.h"
#include "oracle/oracle_options.h"
#include "oracle/quality_fits.h"

namespace zembrel {

class OracleFile;
struct MeasuringPlan;

// What set an interval's choice.
enum class ChoiceReason { kNone, kRatio, kTolerance, kSizeLimit, kEqualSlope, kTarget };

class COracleInterval {
 public:
  virtual ~COracleInterval() = default;

  double sortKey = -1.0;
  double qualityLow = -1.0;
  double qualityFast = -1.0;
  int startFrame = -1;
  int endFrame = -1;
  // Bytes of the interval in each movie, 64 bits as the files count them (an
  // interval may hold more than 2 GiB). Sums in KBytes are doubles, which hold
  // every count below 2^53 bytes exactly.
  int64_t lowVideoBytes = -1;
  int64_t fastVideoBytes = -1;
  int64_t audioBytes = -1;
  bool settled = false;
  int choice = 0;  // 0 not decided, 1 LOW, 2 FAST

  // Measured beside the sums of absolute differences; kept in the metrics file.
  IntervalMetrics metrics;
  // Why `choice` is what it is, with the figures of the decision.
  ChoiceReason reason = ChoiceReason::kNone;
  double ratio = 0;       // the ratio test's percentage
  double difference = 0;  // the tolerance test's difference
  double tolerance = 0;   // and the bound it had to stay under
};

// The chosen mix as a whole.
struct MixTotals {
  double kbytes = 0;  // as FinalSize estimates it
  bool metricsKnown = false;
  double meanPsnr = 0;  // over every frame compared
  double minPsnr = 0;
};

// One point of the size-quality curve, in the units the user sees.
struct MixPoint {
  double kbytes = 0;
  double meanPsnr = 0;
};

// What measuring an interval gives: the values of its frames summed in frame
// order.
struct IntervalValues {
  double qualityLow = 0;
  double qualityFast = 0;
  IntervalMetrics metrics;
};

// The row builder's run of equal decisions.
struct OracleRunState {
  int type = -1;  // -1 none yet, 1 LOW, 2 FAST
  int start = 0;
  int end = 0;
};

inline constexpr char kOracleErrorCaption[] = "Oracle Error";

class COracle {
 public:
  COracle();
  virtual ~COracle();
  COracle(const COracle&) = delete;
  COracle& operator=(const COracle&) = delete;

  CAVIFile lowMovie;
  CAVIFile fastMovie;
  CAVIFile originalMovie;
  // Must be set before a run.
  OracleHost* host = nullptr;
  double oracleValue = 0;
  double comparisonValue = 0;
  bool failed = false;
  // Why the last run failed, as the user was told; empty when it did not.
  std::string failure;
  // The job's pause and priority, which every thread of a measuring run
  // follows; none: threads as they come, never paused.
  JobThreadPolicy* threads = nullptr;
  // How many threads measure; 0: one per processor core.
  int threadCount = 0;
  // The metric of the decision, the fit and the quality target; copied in by
  // the job before each run.
  OracleChoices choices;
  // Off only to time the sums of absolute differences alone.
  bool measureMetrics = true;

  // True when the values were measured now, false when read from the file.
  bool Initialise(const std::string& oracleFileName);
  void AskAll();
  void Optimize(double limitKBytes);
  double FinalSize();
  void RebuildList();

  // The metrics: measured with every measuring run and kept in the metrics
  // file beside the oracle file, read with the oracle file when they belong
  // to these movies.
  bool HasMetrics() const { return hasMetrics_; }
  // Whether the last Initialise measured and wrote the oracle file anew.
  bool WroteOracleFile() const { return wroteOracleFile_; }
  std::string MetricsFileName() const;
  // Measures every interval again for its metrics, deciding each as it goes;
  // the oracle file keeps its bytes. False (and `failed`) when it fails.
  bool MeasureAgain();
  // The decision by the chosen metric (the oracle's own rules for "sad").
  bool DecideInterval(COracleInterval& record);
  // The equal-slope fit to a size limit, and the smallest mix that reaches a
  // quality target; both rebuild the list.
  void FitEqualSlope(double limitKBytes);
  void FitTarget(const QualityTarget& target);
  MixTotals ChosenTotals() const;
  // The equal-slope fit's sizes and mean PSNRs, smallest mix first; the mix
  // of LOW only, of FAST only. Empty without metrics.
  std::vector<MixPoint> SizeQualityPoints() const;
  MixPoint OnlyPoint(bool isLow) const;
  // The records as the metrics file keeps them, and each one's choice (0 LOW,
  // 1 FAST, -1 none): what the window's chart shows.
  std::vector<MetricsRecord> MetricsRecords() const;
  std::vector<int> Choices() const;

  bool Decide(COracleInterval& record);
  void ExtendRun(COracleInterval& record, bool low, OracleRunState& run);
  void FlushRun(OracleRunState& run);
  void AddInterval(double qualityLow, double qualityFast, int start, int end);
  void ClearIntervals();
  void InsertSorted(COracleInterval* record);

  const std::list<std::unique_ptr<COracleInterval>>& Intervals() const { return intervals_; }
  const std::list<COracleInterval*>& SortedIntervals() const { return sorted_; }

 private:
  // Initialise's steps.
  bool CheckMovies(const std::string& oracleFileName);
  bool HoldsOtherMovies();
  bool CreateOracleFile();
  std::vector<std::pair<int, int>> DivideIntoIntervals(int total);
  bool AddIntervals(const std::vector<std::pair<int, int>>& bounds, bool reading);
  bool CloseOracleFile();

  bool Measure();
  bool MeasureInOrder(OracleRunState& state);
  bool MeasureSpans(const MeasuringPlan& plan, OracleRunState& state);
  void ReportFrame(int frame);
  bool FinishInterval(COracleInterval& record, const IntervalValues& values, OracleRunState& state);
  bool FailSizes(COracleInterval& record, const IntervalValues& summedSoFar);
  bool StoreMeasured(COracleInterval& record);
  bool WritePair(const COracleInterval& record);

  // The metrics file.
  std::array<MovieIdentity, 3> MovieIdentities();
  void LoadMetrics(const std::vector<std::pair<int, int>>& bounds);
  void SaveMetrics();
  std::vector<FitInterval> FitIntervals(OracleMetric metric) const;
  void ApplyFit(const FitResult& fit, ChoiceReason reason);

  bool ReadValue(double& value);
  bool WriteValue(double value);

  void AddRow(bool isLow, int start, int end);
  void StartStage();
  void SetPosition(int position);
  void EndStage();
  // A message box; a failure's text is kept in `failure`.
  void Tell(const std::string& text, const std::string& caption = kOracleErrorCaption);
  void Fail(const std::string& text);

  std::list<std::unique_ptr<COracleInterval>> intervals_;
  std::list<COracleInterval*> sorted_;

  std::unique_ptr<OracleFile> file_;
  std::string fileName_;
  int64_t fileLength_ = 0;
  int64_t bytesRemaining_ = 0;
  static constexpr int kValueSize = 8;
  // A measuring run that only renews the metrics leaves the oracle file alone.
  bool writeOracleFile_ = true;
  bool hasMetrics_ = false;
  bool wroteOracleFile_ = false;
  // The oracle file is a regular file, so a metrics file may go beside it.
  bool metricsBeside_ = false;

  CAVIStream* lowVideo_ = nullptr;
  CAVIStream* fastVideo_ = nullptr;
  CAVIStream* originalVideo_ = nullptr;
  CAVIStream* lowAudio_ = nullptr;
  int referenceLength_ = 0;
};

}  // namespace zembrel
