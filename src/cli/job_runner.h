#pragma once

// Runs one mode of the creation job as the window does: on the worker thread,
// woken by its event, with the main thread waiting until the job hands control
// back (EndBusy, or the end of the wait dialog for the compression).

#include "cli/session.h"
#include "jobs/creation_job.h"

namespace zembrel::cli {

void RunOnWorker(Session& session, CCreationJob& job, int mode);

// Prints the run's warnings and its failure; kExitOk when the job did its work.
int ReportOutcome(Session& session, const CCreationJob& job);

}  // namespace zembrel::cli
