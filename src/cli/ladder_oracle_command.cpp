/*
 * Adds the ladder's options to a command that already has the two-movie ones, and decides after
 * parsing which of the two paths runs. Rules that hold for both paths stay with CLI11; those that
 * depend on the path are loosened when the options are added and enforced again by the Check
 * functions, which throw CLI11 errors. LadderOracleAction makes the choice and, for a ladder,
 * returns an action that measures, prints, writes the rows and, if asked, the final movie.
 */
#include "cli/ladder_oracle_command.h"

#include "cli/ladder_oracle_step.h"

namespace zembrel::cli {
namespace {

// The oracle's options that have no meaning for a ladder.
constexpr const char* kTwoMovieOnly[] = {"--low",        "--fast",        "--oracle-value",
                                         "--comparison", "--oracle-file", "--fit"};

// An option the command does not have counts as not given, so the same checks serve commands with
// different sets of options.
bool Given(CLI::App& command, const char* name) {
  CLI::Option* option = command.get_option_no_throw(name);
  return option && option->count() > 0;
}

// The choices' usage as it was before the ladder: --min-psnr only with
// --target-psnr, and no psnr-mean.
void CheckTwoMovieChoices(CLI::App& command, const LadderOracleOptions& ladder) {
  if (Given(command, "--min-psnr") && !Given(command, "--target-psnr"))
    throw CLI::RequiresError("--min-psnr", "--target-psnr");
  if (ladder.metric == "psnr-mean")
    throw CLI::ValidationError("--metric", "psnr-mean is for a ladder (--movie or --ladder-of)");
}

// The oracle's usage as it was before the ladder: both movies and the
// original, and the choices as they were.
void CheckTwoMovieUsage(CLI::App& command, const LadderOracleOptions& ladder) {
  // AddLadderOracleOptions makes these three optional for the ladder's sake, so the two-movie path
  // has to demand them here.
  for (const char* name : {"--low", "--fast", "--original"})
    if (!Given(command, name)) throw CLI::RequiredError(name);
  CheckTwoMovieChoices(command, ladder);
}

void CheckLadderUsage(CLI::App& command, const LadderOracleOptions& ladder) {
  // With --ladder-of the original may be left out, because the movie named there stands in for it,
  // and the number of --movie entries does not matter.
  if (!Given(command, "--original") && ladder.ladderOf.empty())
    throw CLI::RequiredError("--original");
  if (ladder.ladderOf.empty() && ladder.movies.size() < 2)
    throw CLI::ValidationError("--movie", "a ladder needs two movies or more");
  CheckLadderChoiceUsage(command, ladder, "--movie or --ladder-of");
}

int RunLadder(Session& session, const LadderOracleOptions& ladder, const OracleSettings& settings,
              const std::optional<std::string>& finalOut) {
  LadderRun run;
  LadderStepFiles files;
  if (finalOut) files.final = *finalOut;
  if (int code = LadderOracleStep(session, ladder, settings, files, run); code != kExitOk)
    return code;
  // Each step needs the run that LadderOracleStep filled in, and the first failure ends the chain.
  // The result is printed before the rows and the final are written, so a failure in either comes
  // after it.
  if (int code = PrintLadderResult(session, run, settings); code != kExitOk) return code;
  if (int code = LadderRowsStep(session, run, settings); code != kExitOk) return code;
  return finalOut ? LadderFinalStep(session, run, *finalOut) : kExitOk;
}

}  // namespace

std::shared_ptr<LadderOracleOptions> AddLadderChoiceOptions(CLI::App& command) {
  auto ladder = std::make_shared<LadderOracleOptions>();
  // --min-psnr is a floor for either goal of a ladder; the two-movie oracle
  // still needs --target-psnr with it (checked after parsing).
  if (CLI::Option* floor = command.get_option_no_throw("--min-psnr"))
    if (CLI::Option* target = command.get_option_no_throw("--target-psnr"))
      floor->remove_needs(target);
  // --metric also takes psnr-mean, which the two-movie choices know as psnr.
  if (CLI::Option* metric = command.get_option_no_throw("--metric")) {
    // The validator already on --metric would refuse psnr-mean. It has to be switched off before
    // transform is called, because CLI11 puts a transform at the front of the list, where index 0
    // would then be the new one.
    metric->get_validator(0)->active(false);
    metric->transform(CLI::Validator(
        [ladder](std::string& word) -> std::string {
          if (word != "sad" && word != "psnr" && word != "ssim" && word != "psnr-mean")
            return word + " is not one of sad, psnr, ssim, psnr-mean";
          // The word is stored before it is rewritten: for psnr-mean the ladder keeps psnr-mean
          // while the option's own value becomes psnr.
          ladder->metric = word;
          if (word == "psnr-mean") word = "psnr";
          return "";
        },
        "METRIC"));
  }
  return ladder;
}

void CheckLadderChoiceUsage(CLI::App& command, const LadderOracleOptions& ladder,
                            const std::string& ladderOptions) {
  // The exclusions set in AddLadderOracleOptions hang on --movie and --ladder-of; a command that
  // took only AddLadderChoiceOptions does not have them, so the two-movie options are refused here
  // as well.
  for (const char* name : kTwoMovieOnly)
    if (Given(command, name))
      throw CLI::ValidationError(name, "is not for a ladder (" + ladderOptions + ")");
  if (!Given(command, "--max-size") && !Given(command, "--target-psnr"))
    throw CLI::ValidationError(ladderOptions, "a ladder needs --max-size or --target-psnr");
  // A PSNR target cannot steer a choice made by ssim or sad: --target-psnr 40 with --metric ssim
  // is refused, while --max-size goes with any of the four metrics.
  if (Given(command, "--target-psnr") && ladder.metric != "psnr" && ladder.metric != "psnr-mean")
    throw CLI::ValidationError("--target-psnr", "needs --metric psnr or psnr-mean");
}

void CheckTwoMovieChoiceUsage(CLI::App& command, const LadderOracleOptions& ladder) {
  CheckTwoMovieChoices(command, ladder);
}

std::shared_ptr<LadderOracleOptions> AddLadderOracleOptions(CLI::App& command) {
  auto ladder = AddLadderChoiceOptions(command);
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
  // Options that are absent are skipped silently, so the oracle's own options must be on the
  // command before this runs, or they would get no exclusion.
  for (const char* name : kTwoMovieOnly) {
    if (CLI::Option* other = command.get_option_no_throw(name)) {
      movie->excludes(other);
      ladderOf->excludes(other);
    }
  }
  for (const char* name : {"--low", "--fast", "--original"})
    if (CLI::Option* option = command.get_option_no_throw(name)) option->required(false);
  return ladder;
}

CommandAction LadderOracleAction(CLI::App& command,
                                 const std::shared_ptr<LadderOracleOptions>& ladder,
                                 const std::shared_ptr<OracleSettings>& settings,
                                 std::optional<std::string> finalOut) {
  // A null action tells the caller that this is a two-movie run, whose usage has passed the checks
  // by then.
  if (!Given(command, "--movie") && !Given(command, "--ladder-of")) {
    CheckTwoMovieUsage(command, *ladder);
    return nullptr;
  }
  CheckLadderUsage(command, *ladder);
  // The shared pointers are captured by value, so the options and settings live as long as the
  // action, which runs later with the session.
  return [ladder, settings, finalOut = std::move(finalOut)](Session& session) {
    return RunLadder(session, *ladder, *settings, finalOut);
  };
}

}  // namespace zembrel::cli
