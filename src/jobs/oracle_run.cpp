// Mode 7 of the creation job: the oracle's stages in order.

#include "avi/file_io.h"
#include "jobs/creation_job.h"

namespace zembrel {

// An oracle file from before the movies were written again would be read as
// theirs; it goes, and the oracle measures the new movies.
bool CCreationJob::DropStaleOracleFile() {
  if (!measureOracleAfresh) return true;
  measureOracleAfresh = false;
  if (oracleFileName.empty() || !FileExists(oracleFileName)) return true;
  Status removed = RemoveFile(oracleFileName);
  if (!removed) {
    Fail("The oracle file " + oracleFileName +
         " holds the values of other movies and cannot be removed: " + removed.message() + ".");
    return false;
  }
  Warn("The oracle file " + oracleFileName +
       " held the values of other movies; the oracle measures the new movies again.");
  return true;
}

void CCreationJob::RunOracle() {
  if (!DropStaleOracleFile()) {
    reenable = true;
    sizeLimitOn = false;
    return;
  }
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
  if (oracle.failed) Fail(oracle.failure, false);
  reenable = true;
  sizeLimitOn = false;
}

}  // namespace zembrel
