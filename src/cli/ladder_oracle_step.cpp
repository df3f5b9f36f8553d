#include "cli/ladder_oracle_step.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "avi/file_io_temporary.h"
#include "cli/file_names.h"
#include "jobs/ladder_rows.h"
#include "media/movie_compatibility.h"
#include "oracle/ladder_measure.h"
#include "oracle/ladder_metrics_file.h"
#include "oracle/movie_identity.h"
#include "oracle/oracle_movies.h"
#include "settings/project_file.h"

namespace zembrel::cli {
namespace {

constexpr char kRoleCurve[] = "the size-quality curve";

// --movie's files, or the rungs beside --ladder-of's; fails (told) with
// fewer than two rungs.
int FindMovies(Session& session, const LadderOracleOptions& ladder, const OracleSettings& settings,
               LadderRun& run) {
  run.original = settings.original.empty() ? ladder.ladderOf : settings.original;
  run.paths = ladder.movies;
  if (ladder.ladderOf.empty()) return kExitOk;
  run.paths.clear();
  for (const FoundRung& rung : FindLadderRungs(ladder.ladderOf)) run.paths.push_back(rung.path);
  if (run.paths.size() >= 2) return kExitOk;
  return session.Fail("No ladder beside " + ladder.ladderOf + ": it needs two rungs " +
                      PathWithoutExtension(ladder.ladderOf) + "_q<Q>.avi or more, found " +
                      std::to_string(run.paths.size()) + ".");
}

// Opens every movie, so that each one that fails is reported.
bool OpenAll(Session& session, std::vector<std::unique_ptr<CAVIFile>>& movies,
             const std::vector<std::string>& paths) {
  bool opened = true;
  for (const std::string& path : paths) {
    movies.push_back(std::make_unique<CAVIFile>());
    opened = OpenMovie(session, *movies.back(), path) && opened;
  }
  return opened;
}

// The stored measurement when it is these movies'; told once when a file
// was there but could not be used.
std::optional<LadderMeasurement> StoredMeasurement(Session& session, const std::string& path,
                                                   const std::vector<MovieIdentity>& movies,
                                                   const MovieIdentity& original,
                                                   const std::vector<std::pair<int, int>>& bounds) {
  LadderMetricsRead read = ReadLadderMetricsFile(path, movies, original, bounds);
  if (read.outcome == MetricsReading::kUsable) return std::move(read.measurement);
  if (read.outcome != MetricsReading::kMissing) {
    const char* why = read.outcome == MetricsReading::kDamaged ? " is damaged"
                                                               : " was measured from other movies";
    session.host().MessageBox(
        "The metrics file " + path + why + "; the oracle measures the movies again.", "Oracle",
        MessageButtons::Ok);
  }
  return std::nullopt;
}

Result<LadderMeasurement> Measure(Session& session, const std::vector<CAVIFile*>& movies,
                                  CAVIFile& original, int threads,
                                  const std::vector<std::pair<int, int>>& bounds) {
  LadderMeasuring run;
  run.movies = movies;
  run.original = &original;
  run.threads = threads;
  run.messages = &session.host();
  ProgressBar& progress = session.progress();
  progress.SetRange(10000);
  progress.SetStatus("Measuring " + std::to_string(movies.size()) + " movies ...");
  run.progress = [&progress](int frame, int frames) {
    int position = frames > 0 ? int(int64_t(frame) * 10000 / frames) : 10000;
    progress.SetPosition(position);
    progress.SetPercent(std::to_string(position / 100) + " %");
  };
  return MeasureLadder(run, bounds);
}

int64_t AudioBytes(CAVIFile& movie) {
  CAVIStream* audio = FirstAudioStream(movie);
  return audio ? audio->GetRangeBytes(0, audio->GetLength()) : 0;
}

// The measurement of the run's movies: the metrics file's when it holds
// them (and the run need not be fresh), else measured and stored.
int MeasureStep(Session& session, const std::string& metricsPath, const OracleSettings& settings,
                bool fresh, LadderRun& run) {
  CAVIFile original;
  if (!OpenMovie(session, original, run.original)) return kExitFailure;
  std::vector<CAVIFile*> movies = run.Movies();
  std::vector<MovieIdentity> identities;
  for (CAVIFile* movie : movies) identities.push_back(IdentifyMovie(*movie));
  std::vector<std::pair<int, int>> bounds = LadderIntervals(movies);
  if (bounds.empty()) return session.Fail("The movies have no video frames to choose among.");
  MovieIdentity originalIdentity = IdentifyMovie(original);
  if (!fresh) {
    if (std::optional<LadderMeasurement> stored =
            StoredMeasurement(session, metricsPath, identities, originalIdentity, bounds)) {
      run.measurement = std::move(*stored);
      return kExitOk;
    }
  }
  Result<LadderMeasurement> measured = Measure(session, movies, original, settings.threads, bounds);
  session.EndProgress();
  if (!measured) return session.Fail(measured.message());
  run.measurement = std::move(*measured);
  Status written =
      WriteLadderMetricsFile(metricsPath, {identities, originalIdentity, run.measurement});
  // The run has its values; only the next run measures again.
  if (!written)
    session.Fail("Could not write the metrics file " + metricsPath + ": " + written.message() +
                 ". The next run measures the movies again.");
  return kExitOk;
}

// The limit, the target and the floor; told when the choice cannot meet them.
void Decide(Session& session, const OracleSettings& settings, LadderRun& run) {
  if (settings.maxSizeKBytes) {
    // A limit past what any file can hold is no limit; a whole number of bytes
    // given in KBytes stays whole through the rounding of the product.
    double limit = std::min(*settings.maxSizeKBytes * 1000.0, 9e18);
    run.goal.maxVideoBytes = int64_t(std::floor(limit + 1e-6)) - run.audioBytes;
  }
  if (settings.choices.target.on) run.goal.targetPsnr = settings.choices.target.meanPsnr;
  if (settings.choices.target.minOn) run.goal.minPsnr = settings.choices.target.minPsnr;
  run.decision = DecideLadder(run.measurement, run.metric, run.goal);
  if (!run.decision.floorKept) {
    session.host().MessageBox(
        "No mix that keeps the --min-psnr floor fits in the size limit; the "
        "mix is chosen without the floor.",
        "Oracle", MessageButtons::Ok);
  }
  if (!run.decision.met) {
    session.host().MessageBox(
        run.goal.targetPsnr
            ? "No mix of the movies reaches the quality target; the best mix is taken."
            : "Even the smallest mix of the movies is larger than the size limit; "
              "the smallest mix is taken.",
        "Oracle", MessageButtons::Ok);
  }
}

// The live store of a ladder project: its movies and original, as a file
// dialog gives paths, so that it loads from anywhere.
CIniFile LadderLiveSettings(const LadderRun& run, const OracleSettings& settings) {
  CIniFile live;
  live.SetInt(kSliderSection, kSliderValueKey, 0);
  live.SetString(kMovieSection, kOriginalFileKey, AbsolutePath(run.original));
  StoreOracleChoices(live, settings.choices);
  std::vector<std::string> paths;
  for (const std::string& path : run.paths) paths.push_back(AbsolutePath(path));
  StoreLadderMovies(live, paths);
  return live;
}

}  // namespace

std::string LadderMetricsFileOf(const LadderOracleOptions& ladder,
                                const std::vector<std::string>& movies) {
  if (!ladder.metricsFile.empty()) return ladder.metricsFile;
  return PathWithoutExtension(movies.front()) + "_ladder.metrics";
}

LadderReport LadderRun::Report() const {
  return LadderReport{&paths, &measurement, metric, &goal, &decision, audioBytes};
}

std::vector<CAVIFile*> LadderRun::Movies() const {
  std::vector<CAVIFile*> open;
  for (const std::unique_ptr<CAVIFile>& movie : movies) open.push_back(movie.get());
  return open;
}

int LadderOracleStep(Session& session, const LadderOracleOptions& ladder,
                     const OracleSettings& settings, const LadderStepFiles& files, LadderRun& run) {
  if (int code = FindMovies(session, ladder, settings, run); code != kExitOk) return code;
  std::string metricsPath = LadderMetricsFileOf(ladder, run.paths);
  std::vector<JobFile> inputs;
  for (const std::string& path : run.paths) inputs.push_back({kRoleMovie, path});
  inputs.push_back({kRoleOriginal, run.original});
  std::vector<JobFile> outputs = {{kRoleLadderMetrics, metricsPath},
                                  {kRoleCurve, settings.curve},
                                  {kRoleProject, settings.saveProject},
                                  {kRoleFinal, files.final}};
  if (int code = CheckOutputs(session, inputs, outputs); code != kExitOk) return code;
  if (!OpenAll(session, run.movies, run.paths)) return kExitFailure;
  for (const std::unique_ptr<CAVIFile>& movie : run.movies)
    if (!FirstVideoStream(*movie))
      return session.Fail("The movie " + movie->GetFileName() + " has no video stream.");
  // The final writer would refuse them; say so before measuring.
  if (!files.final.empty())
    if (std::string refusal = MixRefusal(run.Movies()); !refusal.empty())
      return session.Fail(refusal);
  if (int code = MeasureStep(session, metricsPath, settings, files.fresh, run); code != kExitOk)
    return code;
  run.metric = *LadderMetricFromName(ladder.metric);
  run.audioBytes = AudioBytes(*run.movies.front());
  Decide(session, settings, run);
  return kExitOk;
}

int PrintLadderResult(Session& session, const LadderRun& run, const OracleSettings& settings) {
  LadderReport report = run.Report();
  if (!settings.curve.empty()) {
    Status written = WriteFileReplacing(settings.curve, LadderCurveCsv(report, run.goal.minPsnr));
    if (!written) return session.Fail("Cannot write " + settings.curve + ": " + written.message());
    session.NoteWhole(settings.curve);
  }
  session.EndProgress();
  std::string text = settings.json ? LadderResultJson(report) + "\n" : LadderResultText(report);
  std::fputs(text.c_str(), stdout);
  std::fflush(stdout);
  return kExitOk;
}

int LadderRowsStep(Session& session, const LadderRun& run, const OracleSettings& settings) {
  EncodingList& rows = session.host().Rows();
  if (!SetLadderRows(rows, run.Movies(), run.paths,
                     ChosenIntervals(run.measurement, run.decision.movie)))
    return session.Fail("The chosen intervals do not make rows of the ladder's movies.");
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
