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
  oracle.choices = oracleChoices;
  bool measured = oracle.Initialise(oracleFileName);
  // Choices beyond the oracle's own rules need the metrics; the oracle file
  // alone does not hold them.
  if (!measured && !oracle.failed && oracleChoices.NeedsMetrics() && !oracle.HasMetrics())
    measured = oracle.MeasureAgain();
  if (!measured && !oracle.failed) oracle.AskAll();
  if (!oracle.failed) {
    if (oracleChoices.target.on)
      oracle.FitTarget(oracleChoices.target);
    else if (sizeLimitOn && oracleChoices.fit == OracleFit::kEqualSlope)
      oracle.FitEqualSlope(maxFinalSize);
    else if (sizeLimitOn)
      oracle.Optimize(maxFinalSize);
    else
      host->SetStatusText("Waiting!");
  }
  // The oracle has told the user already; the outcome is for the command line.
  if (oracle.failed) FailAsShown(oracle.failure);
  reenable = true;
  sizeLimitOn = false;
}

}  // namespace zembrel
