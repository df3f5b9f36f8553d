#include "jobs/creation_job.h"

#include "jobs/win_base_thread.h"

namespace zembrel {

CCreationJob::CCreationJob() = default;

// Written files that a run did not complete are dropped by their own
// destructors; the compressing streams go before the files they write into.
CCreationJob::~CCreationJob() {
  lowCompressing_.reset();
  fastCompressing_.reset();
  mergeSources.clear();
}

void CCreationJob::Execute() {
  outcome_ = JobOutcome{};
  helperThreads_.worker = CWinBaseThread::Current();
  switch (mode_) {
    case kModeWriteFinal:
      WriteFinal();
      break;
    case kModeCompress:
      Compress();
      break;
    case kModeCompressAndClose:
      CompressAndClose();
      break;
    case kModeMerge:
      Merge();
      break;
    case kModeRunOracle:
      RunOracle();
      break;
    default:
      break;
  }
  if (reenable && host) host->EndBusy();
}

void CCreationJob::SetFinalOutput(const std::string& name, int fps) {
  framesPerSecond = fps;
  firstOutputName = name;
  finalOutputFile.Create(name);
}

void CCreationJob::OpenSources(const std::string& lowName, const std::string& fastName,
                               const std::string& movieName) {
  if (!lowName.empty()) lowOutputFile.Open(lowName, true);
  if (!fastName.empty()) fastOutputFile.Open(fastName, true);
  if (!movieName.empty()) originalFile.OpenOriginal(movieName, true, audioOptions, originalFps);
}

void CCreationJob::HelperThreads::Enter() {
  if (worker) worker->JoinHelper();
}

void CCreationJob::HelperThreads::Leave() {
  if (worker) worker->LeaveHelper();
}

void CCreationJob::PausePoint() {
  if (pauseGate) pauseGate->PausePoint();
}

void CCreationJob::Fail(const std::string& what, bool tell) {
  outcome_.done = false;
  outcome_.failure = what;
  if (tell && host) host->MessageBox(what, "Error", MessageButtons::Ok);
}

void CCreationJob::Warn(const std::string& what) {
  outcome_.warnings.push_back(what);
  if (host) host->MessageBox(what, "Warning", MessageButtons::Ok);
}

}  // namespace zembrel
