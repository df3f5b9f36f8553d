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
  if (!lowName.empty()) ShowOpened(lowOutputFile, lowOutputFile.Open(lowName));
  if (!fastName.empty()) ShowOpened(fastOutputFile, fastOutputFile.Open(fastName));
  if (!movieName.empty())
    ShowOpened(originalFile, originalFile.OpenOriginal(movieName, audioOptions, originalFps));
}

bool CCreationJob::ShowOpened(const CAVIFile& file, bool opened) {
  return host ? ShowOpenMessages(*host, file, opened) : opened;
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
// Warnings gathered so far go in the failure's box, after the failure. A
// failure told by its cause keeps its own text for the status line and the
// command line's last word.
void CCreationJob::Fail(const std::string& what, const MediaMessages& cause) {
  outcome_.done = false;
  outcome_.failure = what;
  outcome_.failureShown = false;
  if (!cause.empty()) {
    Tell(cause);
    return;
  }
  if (!host || abort.load()) return;
  std::string text = what;
  if (outcome_.warningsShown < outcome_.warnings.size()) {
    text += "\r\n\r\n" + GatheredWarnings({outcome_.warnings.begin() + long(outcome_.warningsShown),
                                           outcome_.warnings.end()});
    outcome_.warningsShown = outcome_.warnings.size();
  }
  host->MessageBox(text, "Error", MessageButtons::Ok);
  outcome_.failureShown = true;
}

void CCreationJob::FailAsShown(const std::string& what) {
  outcome_.done = false;
  outcome_.failure = what;
  outcome_.failureShown = true;
}

void CCreationJob::Tell(const MediaMessages& messages) {
  if (host) ShowMessages(*host, messages);
}

// Kept for one box at the end of the run: the run does not wait on each.
void CCreationJob::Warn(const std::string& what) { outcome_.warnings.push_back(what); }

void CCreationJob::TellWarnings() {
  if (outcome_.warningsShown >= outcome_.warnings.size() || !host || abort.load()) return;
  std::vector<std::string> untold(outcome_.warnings.begin() + long(outcome_.warningsShown),
                                  outcome_.warnings.end());
  outcome_.warningsShown = outcome_.warnings.size();
  host->MessageBox(GatheredWarnings(untold), "Warning", MessageButtons::Ok);
}

}  // namespace zembrel
