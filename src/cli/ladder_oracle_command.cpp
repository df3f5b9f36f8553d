#include "cli/ladder_oracle_command.h"

#include <dirent.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "avi/file_io_temporary.h"
#include "cli/file_names.h"
#include "cli/ladder_oracle_output.h"
#include "oracle/ladder_measure.h"
#include "oracle/ladder_metrics_file.h"
#include "oracle/movie_identity.h"
#include "oracle/oracle_movies.h"

namespace zembrel::cli {

struct LadderOracleOptions {
  std::vector<std::string> movies;
  std::string ladderOf;
  std::string metricsFile;  // empty: named after the first movie
  std::string metric = "psnr";
};

namespace {

constexpr char kRoleLadderMetrics[] = "the ladder metrics file";
constexpr char kRoleCurve[] = "the size-quality curve";
// The oracle's options that have no meaning for a ladder.
constexpr const char* kTwoMovieOnly[] = {"--low",        "--fast",         "--oracle-value",
                                         "--comparison", "--save-project", "--oracle-file",
                                         "--fit"};

bool Given(CLI::App& command, const char* name) {
  CLI::Option* option = command.get_option_no_throw(name);
  return option && option->count() > 0;
}

// `<first movie's name up to its last ".">_ladder.metrics`.
std::string LadderMetricsFileOf(const LadderOracleOptions& ladder,
                                const std::vector<std::string>& movies) {
  if (!ladder.metricsFile.empty()) return ladder.metricsFile;
  return PathWithoutExtension(movies.front()) + "_ladder.metrics";
}

// The rungs `O_q<Q>.avi` beside O, Q ascending.
std::vector<std::string> FindRungs(const std::string& original) {
  std::string stem = PathWithoutExtension(original);
  size_t slash = stem.rfind('/');
  std::string folder = slash == std::string::npos ? "." : stem.substr(0, slash + 1);
  std::string prefix = (slash == std::string::npos ? stem : stem.substr(slash + 1)) + "_q";
  std::vector<std::pair<long, std::string>> found;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (dirent* entry = ::readdir(dir)) {
      std::string name = entry->d_name;
      if (name.size() <= prefix.size() + 4 || name.compare(0, prefix.size(), prefix) != 0 ||
          name.compare(name.size() - 4, 4, ".avi") != 0)
        continue;
      std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - 4);
      if (digits.empty() || digits.size() > 6 ||
          !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        continue;
      std::string path = slash == std::string::npos ? name : folder + name;
      found.emplace_back(std::stol(digits), path);
    }
    ::closedir(dir);
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> rungs;
  for (auto& [q, path] : found) rungs.push_back(path);
  return rungs;
}

// The oracle's usage as it was before the ladder: both movies and the
// original, and --min-psnr only with --target-psnr.
void CheckTwoMovieUsage(CLI::App& command, const LadderOracleOptions& ladder) {
  for (const char* name : {"--low", "--fast", "--original"})
    if (!Given(command, name)) throw CLI::RequiredError(name);
  if (Given(command, "--min-psnr") && !Given(command, "--target-psnr"))
    throw CLI::RequiresError("--min-psnr", "--target-psnr");
  if (ladder.metric == "psnr-mean")
    throw CLI::ValidationError("--metric", "psnr-mean is for a ladder (--movie or --ladder-of)");
}

void CheckLadderUsage(CLI::App& command, const LadderOracleOptions& ladder) {
  for (const char* name : kTwoMovieOnly)
    if (Given(command, name))
      throw CLI::ValidationError(name, "is not for a ladder (--movie or --ladder-of)");
  if (!Given(command, "--original") && ladder.ladderOf.empty())
    throw CLI::RequiredError("--original");
  if (ladder.ladderOf.empty() && ladder.movies.size() < 2)
    throw CLI::ValidationError("--movie", "a ladder needs two movies or more");
  if (!Given(command, "--max-size") && !Given(command, "--target-psnr"))
    throw CLI::ValidationError("--movie", "a ladder needs --max-size or --target-psnr");
  if (Given(command, "--target-psnr") && ladder.metric != "psnr" && ladder.metric != "psnr-mean")
    throw CLI::ValidationError("--target-psnr", "needs --metric psnr or psnr-mean");
}

// Opens every movie, so that each one that fails is reported.
bool OpenAll(std::vector<std::unique_ptr<CAVIFile>>& movies,
             const std::vector<std::string>& paths) {
  bool opened = true;
  for (const std::string& path : paths) {
    movies.push_back(std::make_unique<CAVIFile>());
    opened = OpenMovie(*movies.back(), path) && opened;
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

int RunLadder(Session& session, const LadderOracleOptions& ladder, const OracleSettings& settings) {
  std::string originalPath = settings.original.empty() ? ladder.ladderOf : settings.original;
  std::vector<std::string> paths = ladder.movies;
  if (!ladder.ladderOf.empty()) {
    paths = FindRungs(ladder.ladderOf);
    if (paths.size() < 2) {
      return session.Fail("No ladder beside " + ladder.ladderOf + ": it needs two rungs " +
                          PathWithoutExtension(ladder.ladderOf) + "_q<Q>.avi or more, found " +
                          std::to_string(paths.size()) + ".");
    }
  }
  std::string metricsPath = LadderMetricsFileOf(ladder, paths);
  std::vector<JobFile> inputs;
  for (const std::string& path : paths) inputs.push_back({kRoleMovie, path});
  inputs.push_back({kRoleOriginal, originalPath});
  if (int code = CheckOutputs(session, inputs,
                              {{kRoleLadderMetrics, metricsPath}, {kRoleCurve, settings.curve}});
      code != kExitOk)
    return code;

  std::vector<std::unique_ptr<CAVIFile>> opened;
  CAVIFile original;
  bool ok = OpenAll(opened, paths);
  if (!OpenMovie(original, originalPath) || !ok) return kExitFailure;
  std::vector<CAVIFile*> movies;
  std::vector<MovieIdentity> identities;
  for (auto& movie : opened) {
    if (!FirstVideoStream(*movie))
      return session.Fail("The movie " + movie->GetFileName() + " has no video stream.");
    movies.push_back(movie.get());
    identities.push_back(IdentifyMovie(*movie));
  }
  std::vector<std::pair<int, int>> bounds = LadderIntervals(movies);
  if (bounds.empty()) return session.Fail("The movies have no video frames to choose among.");

  MovieIdentity originalIdentity = IdentifyMovie(original);
  std::optional<LadderMeasurement> measurement =
      StoredMeasurement(session, metricsPath, identities, originalIdentity, bounds);
  if (!measurement) {
    Result<LadderMeasurement> measured =
        Measure(session, movies, original, settings.threads, bounds);
    session.EndProgress();
    if (!measured) return session.Fail(measured.message());
    measurement = std::move(*measured);
    Status written =
        WriteLadderMetricsFile(metricsPath, {identities, originalIdentity, *measurement});
    // The run has its values; only the next run measures again.
    if (!written)
      session.Fail("Could not write the metrics file " + metricsPath + ": " + written.message() +
                   ". The next run measures the movies again.");
  }

  LadderMetric metric = *LadderMetricFromName(ladder.metric);
  LadderGoal goal;
  int64_t audioBytes = AudioBytes(*movies.front());
  if (settings.maxSizeKBytes) {
    // A limit past what any file can hold is no limit; a whole number of bytes
    // given in KBytes stays whole through the rounding of the product.
    double limit = std::min(*settings.maxSizeKBytes * 1000.0, 9e18);
    goal.maxVideoBytes = int64_t(std::floor(limit + 1e-6)) - audioBytes;
  }
  if (settings.choices.target.on) goal.targetPsnr = settings.choices.target.meanPsnr;
  if (settings.choices.target.minOn) goal.minPsnr = settings.choices.target.minPsnr;
  LadderDecision decision = DecideLadder(*measurement, metric, goal);
  if (!decision.floorKept) {
    session.host().MessageBox(
        "No mix that keeps the --min-psnr floor fits in the size limit; the "
        "mix is chosen without the floor.",
        "Oracle", MessageButtons::Ok);
  }
  if (!decision.met) {
    session.host().MessageBox(
        goal.targetPsnr ? "No mix of the movies reaches the quality target; the best mix is taken."
                        : "Even the smallest mix of the movies is larger than the size limit; "
                          "the smallest mix is taken.",
        "Oracle", MessageButtons::Ok);
  }
  LadderReport report{&paths, &*measurement, metric, &goal, &decision, audioBytes};
  if (!settings.curve.empty()) {
    Status written = WriteFileReplacing(settings.curve, LadderCurveCsv(report, goal.minPsnr));
    if (!written) return session.Fail("Cannot write " + settings.curve + ": " + written.message());
  }
  session.EndProgress();
  std::string text = settings.json ? LadderResultJson(report) + "\n" : LadderResultText(report);
  std::fputs(text.c_str(), stdout);
  return kExitOk;
}

}  // namespace

std::shared_ptr<LadderOracleOptions> AddLadderOracleOptions(CLI::App& command) {
  auto ladder = std::make_shared<LadderOracleOptions>();
  CLI::Option* movie = command.add_option(
      "--movie", ladder->movies,
      "An encoding of a ladder, given two times or more, in place of --low and --fast: the choice "
      "per interval for --max-size or --target-psnr (--min-psnr a floor for either) by --metric "
      "psnr (the whole movie's, the default), psnr-mean, ssim or sad");
  CLI::Option* ladderOf = command.add_option(
      "--ladder-of", ladder->ladderOf,
      "The ladder of O: the rungs O_q<Q>.avi beside O, in place of --movie (O is the original "
      "unless --original names it)");
  command.add_option("--metrics-file", ladder->metricsFile,
                     "The ladder's metrics file (default: the first movie's name up to its last "
                     "\".\" and _ladder.metrics)");
  ladderOf->excludes(movie);
  for (const char* name : kTwoMovieOnly) {
    if (CLI::Option* other = command.get_option_no_throw(name)) {
      movie->excludes(other);
      ladderOf->excludes(other);
    }
  }
  for (const char* name : {"--low", "--fast", "--original"})
    if (CLI::Option* option = command.get_option_no_throw(name)) option->required(false);
  // --min-psnr is a floor for either goal of a ladder; the two-movie oracle
  // still needs --target-psnr with it (checked after parsing).
  if (CLI::Option* floor = command.get_option_no_throw("--min-psnr"))
    if (CLI::Option* target = command.get_option_no_throw("--target-psnr"))
      floor->remove_needs(target);
  // --metric also takes psnr-mean, which the two-movie choices know as psnr.
  if (CLI::Option* metric = command.get_option_no_throw("--metric")) {
    metric->get_validator(0)->active(false);
    metric->transform(CLI::Validator(
        [ladder](std::string& word) -> std::string {
          if (word != "sad" && word != "psnr" && word != "ssim" && word != "psnr-mean")
            return word + " is not one of sad, psnr, ssim, psnr-mean";
          ladder->metric = word;
          if (word == "psnr-mean") word = "psnr";
          return "";
        },
        "METRIC"));
  }
  return ladder;
}

CommandAction LadderOracleAction(CLI::App& command,
                                 const std::shared_ptr<LadderOracleOptions>& ladder,
                                 const std::shared_ptr<OracleSettings>& settings) {
  if (!Given(command, "--movie") && !Given(command, "--ladder-of")) {
    CheckTwoMovieUsage(command, *ladder);
    return nullptr;
  }
  CheckLadderUsage(command, *ladder);
  return [ladder, settings](Session& session) { return RunLadder(session, *ladder, *settings); };
}

}  // namespace zembrel::cli
