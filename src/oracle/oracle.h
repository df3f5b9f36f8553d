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
#include "oracle/job_threads.h"
#include "oracle/oracle_host.h"

namespace zembrel {

class OracleFile;
struct MeasuringPlan;

class COracleInterval {
 public:
  virtual ~COracleInterval() = default;

  double sortKey = -1.0;
  double qualityLow = -1.0;
  double qualityFast = -1.0;
  int startFrame = -1;
  int endFrame = -1;
  int lowVideoBytes = -1;
  int fastVideoBytes = -1;
  int audioBytes = -1;
  bool settled = false;
  int choice = 0;  // 0 not decided, 1 LOW, 2 FAST
};

// What measuring an interval gives: the values of its frames summed in frame
// order.
struct IntervalValues {
  double qualityLow = 0;
  double qualityFast = 0;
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

  // True when the values were measured now, false when read from the file.
  bool Initialise(const std::string& oracleFileName);
  void AskAll();
  void Optimize(double limitKBytes);
  double FinalSize();
  void RebuildList();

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

  CAVIStream* lowVideo_ = nullptr;
  CAVIStream* fastVideo_ = nullptr;
  CAVIStream* originalVideo_ = nullptr;
  CAVIStream* lowAudio_ = nullptr;
  int referenceLength_ = 0;
};

}  // namespace zembrel
