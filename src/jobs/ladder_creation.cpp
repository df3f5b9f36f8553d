// Mode 9 of the creation job: the window's Full Creation of a ladder. The
// rungs (mode 8), their choice (ladder_choosing.h) and the final AVI from the
// chosen intervals run one after the other on the worker, as the command
// line's `full --ladder` chains them; the wait dialog ends with the run.

#include "jobs/creation_job.h"
#include "oracle/oracle_movies.h"

namespace zembrel {
namespace {

constexpr char kAborted[] = "The Full Creation was aborted; the final AVI was not written.";

}  // namespace

void CCreationJob::CreateLadder() {
  if (!host) {
    Fail("Compressing needs a host to report to.");
    return;
  }
  ladderRun = LadderRun{};
  ladderRows.DeleteAll();
  CompressLadder();
  if (outcome_.done && !abort.load()) {
    LadderChoosing choosing = ladderChoice;
    choosing.threads = threadCount.load();
    choosing.abort = &abort;
    Status chosen = ChooseLadder(*host, choosing, ladderRun, &helperThreads_);
    if (chosen && !abort.load()) chosen = SetLadderRunRows(ladderRun, ladderRows);
    if (abort.load()) {
      Fail(kAborted);
    } else if (!chosen) {
      host->SetStatusText("Writing failed!");
      if (chosen.message().empty())
        FailAsShown("The movies of the ladder could not be measured.");
      else
        Fail(chosen.message());
    } else {
      WriteLadderFinal();
    }
  }
  host->EndWaitDialog(0);
}

// The final from the chosen rows and the ladder's movies; the window's own
// movies and rows are the job's again afterwards.
bool CCreationJob::WriteLadderFinal() {
  CAVIStream* video = FirstVideoStream(*ladderRun.movies.front());
  SetFinalOutput(ladderChoice.final, video ? video->GetRate() : 25);
  if (AviWriter* writer = finalOutputFile.GetWriter()) writer->SetStopFlag(&abort);
  std::vector<CAVIFile*> windowMovies = std::move(ladderMovies);
  const EncodingList* windowRows = finalRows;
  ladderMovies = ladderRun.Movies();
  finalRows = &ladderRows;
  WriteFinal();
  ladderMovies = std::move(windowMovies);
  finalRows = windowRows;
  if (abort.load() && outcome_.done) Fail(kAborted);
  return outcome_.done;
}

}  // namespace zembrel
