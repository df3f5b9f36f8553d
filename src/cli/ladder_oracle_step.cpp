/*
 * Takes a ladder run from the command's options to its results. LadderOracleStep must succeed
 * first, because it fills the LadderRun that the other steps read. LadderRowsStep then turns the
 * choice into rows of the host's list, and LadderFinalStep writes the final AVI from those rows
 * and the run's movies. Steps return an exit code, so a caller can stop at the first that is not
 * kExitOk.
 */
#include "cli/ladder_oracle_step.h"

#include <cstdio>

#include "avi/file_io_temporary.h"
#include "cli/file_names.h"
#include "settings/project_file.h"

namespace zembrel::cli {
namespace {

constexpr char kRoleCurve[] = "the size-quality curve";

// The live store of a ladder project: its movies and original, as a file
// dialog gives paths, so that it loads from anywhere.
CIniFile LadderLiveSettings(const LadderRun& run, const OracleSettings& settings) {
  std::vector<std::string> paths;
  for (const std::string& path : run.paths) paths.push_back(AbsolutePath(path));
  return LadderProjectStore(AbsolutePath(run.original), paths, settings.choices);
}

}  // namespace

std::string LadderMetricsFileOf(const LadderOracleOptions& ladder,
                                const std::vector<std::string>& movies) {
  // The qualifier is needed: inside zembrel::cli the plain name finds this function, which hides
  // the one of the outer namespace.
  return zembrel::LadderMetricsFileOf(ladder.metricsFile, movies);
}

LadderReport ReportOf(const LadderRun& run) {
  // The report only borrows from `run`, which must stay alive and in place while the report is
  // used.
  return LadderReport{&run.paths, &run.measurement, run.metric,
                      &run.goal,  &run.decision,    run.audioBytes};
}

int LadderOracleStep(Session& session, const LadderOracleOptions& ladder,
                     const OracleSettings& settings, const LadderStepFiles& files, LadderRun& run) {
  LadderChoosing choosing;
  choosing.movies = ladder.movies;
  choosing.ladderOf = ladder.ladderOf;
  choosing.original = settings.original;
  choosing.metricsFile = ladder.metricsFile;
  choosing.metric = ladder.metric;
  choosing.maxSizeKBytes = settings.maxSizeKBytes;
  // A target is handed on only when its switch is on; otherwise the field keeps its default,
  // whatever number the settings hold.
  if (settings.choices.target.on) choosing.targetPsnr = settings.choices.target.meanPsnr;
  if (settings.choices.target.minOn) choosing.minPsnr = settings.choices.target.minPsnr;
  choosing.threads = settings.threads;
  choosing.fresh = files.fresh;
  choosing.final = files.final;
  choosing.outputs = {{kRoleCurve, settings.curve},
                      {kRoleProject, settings.saveProject},
                      {kRoleFinal, files.final}};
  Status chosen = ChooseLadder(session.host(), choosing, run);
  if (chosen) return kExitOk;
  // Only a failure with a text goes through session.Fail; one without ends in the exit status
  // alone.
  return chosen.message().empty() ? kExitFailure : session.Fail(chosen.message());
}

int PrintLadderResult(Session& session, const LadderRun& run, const OracleSettings& settings) {
  LadderReport report = ReportOf(run);
  if (!settings.curve.empty()) {
    // The curve comes before the result, so a curve that cannot be written leaves nothing of the
    // result on stdout.
    Status written = WriteFileReplacing(settings.curve, LadderCurveCsv(report, run.goal.minPsnr));
    if (!written) return session.Fail("Cannot write " + settings.curve + ": " + written.message());
    session.NoteWhole(settings.curve);
  }
  session.EndProgress();
  std::string text = settings.json ? LadderResultJson(report) + "\n" : LadderResultText(report);
  std::fputs(text.c_str(), stdout);
  // Flushed so the result does not wait in the buffer while a later step runs.
  std::fflush(stdout);
  return kExitOk;
}

int LadderRowsStep(Session& session, const LadderRun& run, const OracleSettings& settings) {
  EncodingList& rows = session.host().Rows();
  // The rows are set even when no project is saved, since the final step reads them from the host.
  if (Status set = SetLadderRunRows(run, rows); !set) return session.Fail(set.message());
  if (settings.saveProject.empty()) return kExitOk;
  if (Status saved = SaveProject(LadderLiveSettings(run, settings), rows, settings.saveProject);
      !saved) {
    return session.Fail("Cannot write the project file " + settings.saveProject + "\r\n\r\n" +
                        saved.message());
  }
  session.NoteWhole(settings.saveProject);
  return kExitOk;
}

int LadderFinalStep(Session& session, LadderRun& run, const std::string& out) {
  CAVIFile low, fast;  // a ladder's rows name neither
  CCreationJob job;
  return WriteFinalStep(session, job, low, fast, out, run.Movies());
}

}  // namespace zembrel::cli
