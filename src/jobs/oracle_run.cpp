// Mode 7 of the creation job: the oracle's stages in order.

#include "jobs/creation_job.h"

namespace zembrel {

void CCreationJob::RunOracle() {
  host->DeleteAllRows();
  oracle.host = host;
  oracle.threads = &helperThreads_;
  oracle.threadCount = threadCount;
  oracle.oracleValue = oracleValue;
  oracle.comparisonValue = comparisonValue;
  bool measured = oracle.Initialise(oracleFileName);
  if (!measured && !oracle.failed) oracle.AskAll();
  if (!oracle.failed) {
    if (sizeLimitOn)
      oracle.Optimize(maxFinalSize);
    else
      host->SetStatusText("Waiting!");
  }
  // The oracle has told the user already; the outcome is for the command line.
  if (oracle.failed) Fail(oracle.failure, false);
  reenable = true;
  sizeLimitOn = false;
}

}  // namespace zembrel
