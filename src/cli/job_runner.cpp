#include "cli/job_runner.h"

#include "jobs/win_base_thread.h"

namespace zembrel::cli {
namespace {

// What the worker runs: the job, then a note to the host that the run is over,
// so that the main thread cannot wait forever on a mode that did not hand
// control back.
class ReportingJob : public CThreadJob {
 public:
  ReportingJob(CCreationJob& job, CliHost& host) : job_(job), host_(host) {}
  void Execute() override {
    job_.Execute();
    host_.NoteRunOver();
  }

 private:
  CCreationJob& job_;
  CliHost& host_;
};

}  // namespace

void RunOnWorker(Session& session, CCreationJob& job, int mode) {
  CliHost& host = session.host();
  job.host = &host;
  job.SetMode(mode);
  ReportingJob reporting(job, host);
  // A thread per run: it has ended before the next run's parameters are
  // written, so no run can see another's.
  CWinBaseThread worker;
  worker.SetJob(&reporting);
  worker.Start();
  host.ArmRunEnd();
  worker.Signal();
  host.WaitForRunEnd();
  worker.Stop();
}

int ReportOutcome(Session& session, const CCreationJob& job) {
  const JobOutcome& outcome = job.GetOutcome();
  // What the run has not shown through the host (it was aborted, say).
  for (size_t w = outcome.warningsShown; w < outcome.warnings.size(); ++w)
    session.console().Message(outcome.warnings[w]);
  if (outcome.done) return kExitOk;
  if (outcome.failureShown) return kExitFailure;
  return session.Fail(outcome.failure.empty() ? "The job failed." : outcome.failure);
}

}  // namespace zembrel::cli
