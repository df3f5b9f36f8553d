#include "jobs/creation_job.h"

#include <algorithm>

#include "jobs/win_base_thread.h"

namespace zembrel {
namespace {

// The warnings in the order they came, each once; one told again and again
// (a merge of many files) says how often.
std::string GatheredWarnings(const std::vector<std::string>& warnings) {
  std::vector<std::string> distinct;
  std::string text;
  for (const std::string& warning : warnings) {
    if (std::find(distinct.begin(), distinct.end(), warning) != distinct.end()) continue;
    distinct.push_back(warning);
    auto times = std::count(warnings.begin(), warnings.end(), warning);
    if (!text.empty()) text += "\r\n\r\n";
    text += warning;
    if (times > 1) text += "\r\n(" + std::to_string(times) + " times)";
  }
  return text;
}

}  // namespace

CCreationJob::CCreationJob() = default;

// Written files that a run did not complete are dropped by their own
// destructors; the compressing streams go before the files they write into.
CCreationJob::~CCreationJob() {
  lowCompressing_.reset();
  fastCompressing_.reset();
  rungOutputs_.clear();
  mergeSources.clear();
}

void CCreationJob::Execute() {
  outcome_ = JobOutcome{};
  warningsTold_ = 0;
  helperThreads_.worker = CWinBaseThread::Current();
  // Completing a written file gives up too when the window closes.
  for (CAVIFile* output : {&finalOutputFile, &mergeOutputFile}) {
    if (AviWriter* writer = output->GetWriter()) writer->SetStopFlag(&abort);
  }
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
    case kModeCompressLadder:
      CompressLadder();
      break;
    case kModeCreateLadder:
      CreateLadder();
      break;
    default:
      break;
  }
  TellWarnings();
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

// An abort is the user's own doing (the window closes): nobody is told.
// Warnings gathered so far go in the failure's box, after the failure.
void CCreationJob::Fail(const std::string& what, bool tell) {
  outcome_.done = false;
  outcome_.failure = what;
  if (!tell || !host || abort.load()) return;
  std::string text = what;
  if (warningsTold_ < outcome_.warnings.size()) {
    text += "\r\n\r\n" + GatheredWarnings({outcome_.warnings.begin() + long(warningsTold_),
                                           outcome_.warnings.end()});
    warningsTold_ = outcome_.warnings.size();
  }
  host->MessageBox(text, "Error", MessageButtons::Ok);
}

// Kept for one box at the end of the run: the run does not wait on each.
void CCreationJob::Warn(const std::string& what) { outcome_.warnings.push_back(what); }

void CCreationJob::TellWarnings() {
  if (warningsTold_ >= outcome_.warnings.size()) return;
  std::vector<std::string> untold(outcome_.warnings.begin() + long(warningsTold_),
                                  outcome_.warnings.end());
  warningsTold_ = outcome_.warnings.size();
  if (host && !abort.load())
    host->MessageBox(GatheredWarnings(untold), "Warning", MessageButtons::Ok);
}

}  // namespace zembrel
