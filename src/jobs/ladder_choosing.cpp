/*
 * Picks, for each interval of a video, which of several encodings of it to use, under a size limit
 * or a quality target. ChooseLadder runs the steps in a fixed order, each filling the LadderRun
 * that later ones read: paths, opened movies, measurement, then decision. The first failing step
 * ends the run with its Status, where an empty message means the host has already shown the
 * reason. SetLadderRunRows then turns a finished run into encoding rows.
 */
#include "jobs/ladder_choosing.h"

#include <algorithm>
#include <cmath>

#include "jobs/default_names.h"
#include "jobs/ladder_rows.h"
#include "media/movie_compatibility.h"
#include "oracle/ladder_measure.h"
#include "oracle/ladder_metrics_file.h"
#include "oracle/movie_identity.h"
#include "oracle/oracle_host.h"
#include "oracle/oracle_movies.h"

namespace zembrel {
namespace {

// The failure was told where it happened.
Status Told() { return Status::Error(""); }

// The given movies, or the rungs beside the original; fails with fewer than
// two rungs.
Status FindMovies(const LadderChoosing& choosing, LadderRun& run) {
  // A separately named original wins over ladderOf. With ladderOf set, the rungs found beside it
  // replace whatever choosing.movies holds.
  run.original = choosing.original.empty() ? choosing.ladderOf : choosing.original;
  run.paths = choosing.movies;
  if (choosing.ladderOf.empty()) return Status::Ok();
  run.paths.clear();
  for (const FoundRung& rung : FindLadderRungs(choosing.ladderOf)) run.paths.push_back(rung.path);
  if (run.paths.size() >= 2) return Status::Ok();
  return Status::Error("No ladder beside " + choosing.ladderOf + ": it needs two rungs " +
                       PathWithoutExtension(choosing.ladderOf) + "_q<Q>.avi or more, found " +
                       std::to_string(run.paths.size()) + ".");
}

// Checks the planned files by name before a movie is opened. The metrics file is listed as an
// output next to the caller's, so it too is refused when it collides with a movie or the original.
Status CheckFiles(const LadderChoosing& choosing, const LadderRun& run,
                  const std::string& metricsPath) {
  std::vector<JobFile> inputs;
  for (const std::string& path : run.paths) inputs.push_back({kRoleMovie, path});
  inputs.push_back({kRoleOriginal, run.original});
  std::vector<JobFile> outputs = {{kRoleLadderMetrics, metricsPath}};
  outputs.insert(outputs.end(), choosing.outputs.begin(), choosing.outputs.end());
  std::string refusal = OutputRefusal(inputs, outputs);
  return refusal.empty() ? Status::Ok() : Status::Error(refusal);
}

// Opens every movie, so that each one that fails is reported; each needs a
// video stream, and movies for a final must mix.
Status OpenMovies(OracleHost& host, const LadderChoosing& choosing, LadderRun& run) {
  bool opened = true;
  for (const std::string& path : run.paths) {
    run.movies.push_back(std::make_unique<CAVIFile>());
    CAVIFile& movie = *run.movies.back();
    // The open call stands left of &&, so it runs even after an earlier movie failed; swapped, the
    // first failure would skip the rest.
    opened = ShowOpenMessages(host, movie, movie.Open(path)) && opened;
  }
  if (!opened) return Told();
  for (const std::unique_ptr<CAVIFile>& movie : run.movies)
    if (!FirstVideoStream(*movie))
      return Status::Error("The movie " + movie->GetFileName() + " has no video stream.");
  // The final writer would refuse them; say so before measuring.
  if (!choosing.final.empty())
    if (std::string refusal = MixRefusal(run.Movies()); !refusal.empty())
      return Status::Error(refusal);
  return Status::Ok();
}

// The stored measurement when it is these movies'; told once when a file
// was there but could not be used.
std::optional<LadderMeasurement> StoredMeasurement(OracleHost& host, const std::string& path,
                                                   const std::vector<MovieIdentity>& movies,
                                                   const MovieIdentity& original,
                                                   const std::vector<std::pair<int, int>>& bounds) {
  LadderMetricsRead read = ReadLadderMetricsFile(path, movies, original, bounds);
  if (read.outcome == MetricsReading::kUsable) return std::move(read.measurement);
  // A missing file passes without a message; a damaged or foreign one is told. Either way the
  // empty result makes the caller measure.
  if (read.outcome != MetricsReading::kMissing) {
    const char* why = read.outcome == MetricsReading::kDamaged ? " is damaged"
                                                               : " was measured from other movies";
    host.MessageBox("The metrics file " + path + why + "; the oracle measures the movies again.",
                    "Oracle", MessageButtons::Ok);
  }
  return std::nullopt;
}

Result<LadderMeasurement> Measure(OracleHost& host, const std::vector<CAVIFile*>& movies,
                                  CAVIFile& original, const LadderChoosing& choosing,
                                  JobThreadPolicy* policy,
                                  const std::vector<std::pair<int, int>>& bounds) {
  LadderMeasuring measuring;
  measuring.movies = movies;
  measuring.original = &original;
  measuring.threads = choosing.threads;
  measuring.abort = choosing.abort;
  measuring.policy = policy;
  measuring.messages = &host;
  host.SetProgressRange(10000);
  host.SetStatusText("Measuring " + std::to_string(movies.size()) + " movies ...");
  measuring.progress = [&host](int frame, int frames) {
    // Widened to 64 bits because frame * 10000 overflows an int above frame 214748. Frame 450 of
    // 1800 gives 2500, shown as 25 %; a total of zero shows the full bar.
    int position = frames > 0 ? int(int64_t(frame) * 10000 / frames) : 10000;
    host.SetProgressPosition(position);
    host.SetPercentText(std::to_string(position / 100) + " %");
  };
  return MeasureLadder(measuring, bounds);
}

int64_t AudioBytes(CAVIFile& movie) {
  CAVIStream* audio = FirstAudioStream(movie);
  return audio ? audio->GetRangeBytes(0, audio->GetLength()) : 0;
}

// The measurement of the run's movies: the metrics file's when it holds
// them (and the run need not be fresh), else measured and stored.
Status MeasureMovies(OracleHost& host, const LadderChoosing& choosing,
                     const std::string& metricsPath, JobThreadPolicy* policy, LadderRun& run) {
  // The original is needed just for identifying and measuring, so it lives in this function,
  // unlike the run's movies, which stay open for the final.
  CAVIFile original;
  if (!ShowOpenMessages(host, original, original.Open(run.original))) return Told();
  std::vector<CAVIFile*> movies = run.Movies();
  std::vector<MovieIdentity> identities;
  for (CAVIFile* movie : movies) identities.push_back(IdentifyMovie(*movie));
  // The bounds come before the metrics file is read, because a stored measurement has to fit these
  // same intervals; an empty list means there is nothing to choose among.
  std::vector<std::pair<int, int>> bounds = LadderIntervals(movies);
  if (bounds.empty()) return Status::Error("The movies have no video frames to choose among.");
  MovieIdentity originalIdentity = IdentifyMovie(original);
  // A fresh run skips the reading alone: its new measurement is still written below, for the next
  // run to find.
  if (!choosing.fresh) {
    if (std::optional<LadderMeasurement> stored =
            StoredMeasurement(host, metricsPath, identities, originalIdentity, bounds)) {
      run.measurement = std::move(*stored);
      return Status::Ok();
    }
  }
  Result<LadderMeasurement> measured = Measure(host, movies, original, choosing, policy, bounds);
  if (!measured) return Status::Error(measured.message());
  run.measurement = std::move(*measured);
  Status written =
      WriteLadderMetricsFile(metricsPath, {identities, originalIdentity, run.measurement});
  // The run has its values; only the next run measures again.
  if (!written)
    host.MessageBox("Could not write the metrics file " + metricsPath + ": " + written.message() +
                        ". The next run measures the movies again.",
                    "Oracle", MessageButtons::Ok);
  return Status::Ok();
}

// The limit, the target and the floor; told when the choice cannot meet them.
void Decide(OracleHost& host, const LadderChoosing& choosing, LadderRun& run) {
  if (choosing.maxSizeKBytes) {
    // A limit past what any file can hold is no limit; a whole number of bytes
    // given in KBytes stays whole through the rounding of the product.
    double limit = std::min(*choosing.maxSizeKBytes * 1000.0, 9e18);
    // Audio is taken off first, as the goal counts video bytes: 700 KBytes are 700000 bytes, and
    // with 50000 bytes of audio 650000 remain. The small addend lifts a product such as
    // 1000.9999999 to the whole number it stands for before floor cuts it.
    run.goal.maxVideoBytes = int64_t(std::floor(limit + 1e-6)) - run.audioBytes;
  }
  run.goal.targetPsnr = choosing.targetPsnr;
  run.goal.minPsnr = choosing.minPsnr;
  run.decision = DecideLadder(run.measurement, run.metric, run.goal);
  // Neither a dropped floor nor a missed goal fails the run; the user is told and the decision
  // stands.
  if (!run.decision.floorKept) {
    host.MessageBox(
        "No mix that keeps the --min-psnr floor fits in the size limit; the "
        "mix is chosen without the floor.",
        "Oracle", MessageButtons::Ok);
  }
  if (!run.decision.met) {
    host.MessageBox(run.goal.targetPsnr
                        ? "No mix of the movies reaches the quality target; the best mix is taken."
                        : "Even the smallest mix of the movies is larger than the size limit; "
                          "the smallest mix is taken.",
                    "Oracle", MessageButtons::Ok);
  }
}

}  // namespace

// The pointers are borrowed and last as long as the run keeps its movies. They stand in the order
// of run.paths, since OpenMovies adds one movie per path, so one index serves both lists.
std::vector<CAVIFile*> LadderRun::Movies() const {
  std::vector<CAVIFile*> open;
  for (const std::unique_ptr<CAVIFile>& movie : movies) open.push_back(movie.get());
  return open;
}

std::string LadderMetricsFileOf(const std::string& metricsFile,
                                const std::vector<std::string>& movies) {
  // Without a given name, movies must hold at least one path, because front() is read;
  // clip_q20.avi gives clip_q20_ladder.metrics.
  if (!metricsFile.empty()) return metricsFile;
  return PathWithoutExtension(movies.front()) + "_ladder.metrics";
}

Status ChooseLadder(OracleHost& host, const LadderChoosing& choosing, LadderRun& run,
                    JobThreadPolicy* policy) {
  // The metric name is checked before the movies are searched for or opened, so an unknown one
  // fails at once.
  std::optional<LadderMetric> metric = LadderMetricFromName(choosing.metric);
  if (!metric) return Status::Error(choosing.metric + " is not a metric of a ladder.");
  if (Status found = FindMovies(choosing, run); !found) return found;
  std::string metricsPath = LadderMetricsFileOf(choosing.metricsFile, run.paths);
  if (Status free = CheckFiles(choosing, run, metricsPath); !free) return free;
  if (Status opened = OpenMovies(host, choosing, run); !opened) return opened;
  if (Status measured = MeasureMovies(host, choosing, metricsPath, policy, run); !measured)
    return measured;
  // Decide reads the metric, the measurement and the audio size from run, so all three have to be
  // in place before it is called.
  run.metric = *metric;
  run.audioBytes = AudioBytes(*run.movies.front());
  Decide(host, choosing, run);
  return Status::Ok();
}

// Needs a run that ChooseLadder finished: it joins the measurement with the movie chosen per
// interval and hands over the movies and paths in matching order.
Status SetLadderRunRows(const LadderRun& run, EncodingList& rows) {
  if (!SetLadderRows(rows, run.Movies(), run.paths,
                     ChosenIntervals(run.measurement, run.decision.movie)))
    return Status::Error("The chosen intervals do not make rows of the ladder's movies.");
  return Status::Ok();
}

}  // namespace zembrel
