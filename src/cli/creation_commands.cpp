// `compress` and `full`: the two-codec pass of the full automatic creation,
// and the whole creation from one uncompressed movie to the final AVI.

#include <memory>
#include <vector>

#include "cli/commands.h"
#include "cli/file_names.h"
#include "cli/job_steps.h"
#include "cli/ladder_compress.h"
#include "cli/ladder_oracle_command.h"
#include "cli/shared_options.h"

namespace zembrel::cli {
namespace {

// Everything `full` parses, for both of its ways. compress.input is the one original that the
// other steps take their source and default names from; the oracle's movie names are filled in
// only when the command runs. `choice` stays null until AddFullCommand sets it, and RunLadderFull
// dereferences it.
struct FullOptions {
  CompressSettings compress;
  OracleSettings oracle;
  std::string out;
  // With --ladder: the rungs in place of LOW and FAST, and their choice.
  LadderSettings ladder;
  std::shared_ptr<LadderOracleOptions> choice;
};

void AddCodecOptions(CLI::App& command, CompressSettings& settings) {
  command
      .add_option("--input", settings.input,
                  "The original: an AVI, or a movie in any container FFmpeg reads")
      ->required();
  // A validator accepts by returning an empty string; any other string is the error shown to the
  // user.
  CLI::Validator audio(
      [](std::string& text) -> std::string {
        Result<AudioOptions> options = ParseAudioOptions(text);
        return options ? "" : options.message();
      },
      "copy|pcm|mp3[:bitrate=K]");
  // The check runs before the option's function, so a text that does not parse is refused there
  // and the dereference sees only a successful result. `settings` is captured by reference and
  // must live until parsing is over; the callers keep it in a shared pointer that their command
  // callback holds.
  command
      .add_option_function<std::string>(
          "--audio",
          [&settings](const std::string& text) { settings.audio = *ParseAudioOptions(text); },
          "The original's audio in LOW and FAST, or in every rung: copy, pcm, or mp3[:bitrate=K] "
          "(default: "
          "PCM, MP3 and AC3 copied, other audio encoded to MP3 at 192 kbit/s)")
      ->check(audio);
  AddCodecOption(command, "--low-codec", settings.low,
                 "Compression options of the LOW movie: a preset name or encoder[:key=value]...");
  AddCodecOption(command, "--fast-codec", settings.fast,
                 "Compression options of the FAST movie: a preset name or encoder[:key=value]...");
}

// As the window's Full Creation starts: the two presets, which either option replaces.
void DefaultToPresets(CLI::App& command, CompressSettings& settings) {
  // Runs after AddCodecOptions, since get_option throws for an option that has not been added. The
  // presets are stored before parsing, so a codec given on the command line overwrites its preset
  // and an omitted one leaves it in place.
  settings.low = *ParseCodecText("Low-Motion");
  settings.fast = *ParseCodecText("Fast-Motion");
  command.get_option("--low-codec")
      ->required(false)
      ->description(
          "Compression options of the LOW movie: a preset name or "
          "encoder[:key=value]... (default: the preset Low-Motion)");
  command.get_option("--fast-codec")
      ->required(false)
      ->description(
          "Compression options of the FAST movie: a preset name or "
          "encoder[:key=value]... (default: the preset Fast-Motion)");
}

std::vector<JobFile> CompressOutputs(const CompressSettings& settings) {
  return {{kRoleLowMovie, LowOutOf(settings)}, {kRoleFastMovie, FastOutOf(settings)}};
}

// The outputs are checked against the original before the job starts, and the JSON is printed only
// when the compression succeeded.
int RunCompress(Session& session, const CompressSettings& settings) {
  if (int code =
          CheckOutputs(session, {{kRoleOriginal, settings.input}}, CompressOutputs(settings));
      code != kExitOk) {
    return code;
  }
  CCreationJob job;
  int code = CompressStep(session, job, settings);
  if (code == kExitOk && settings.json) PrintCompressResult(session, settings);
  return code;
}

// What the full creation hands the oracle: the movies it has just made.
OracleSettings OracleForCreation(const FullOptions& options) {
  // Works on a copy, so the parsed options stay as given. The movie names are derived from the
  // original because `full` has no --low-out or --fast-out; an oracle file named by the user is
  // kept, and only an empty name gets the default.
  OracleSettings settings = options.oracle;
  const std::string& original = options.compress.input;
  settings.low = DefaultLowName(original);
  settings.fast = DefaultFastName(original);
  settings.original = original;
  if (settings.oracleFile.empty()) settings.oracleFile = DefaultCreationOracleName(original);
  return settings;
}

std::string FinalOutOf(const FullOptions& options) {
  return options.out.empty() ? DefaultFinalName(options.compress.input) : options.out;
}

// Gathers the outputs of all three steps and checks them together, so a bad name stops the run
// before the compression rather than after it. The steps then share one job and run in order, the
// first code other than kExitOk ending the run.
int RunFull(Session& session, const FullOptions& options) {
  OracleSettings oracle = OracleForCreation(options);
  std::vector<JobFile> outputs = CompressOutputs(options.compress);
  for (const JobFile& file : OracleOutputs(oracle)) outputs.push_back(file);
  outputs.push_back({kRoleFinal, FinalOutOf(options)});
  if (int code = CheckOutputs(session, {{kRoleOriginal, options.compress.input}}, outputs);
      code != kExitOk) {
    return code;
  }
  CCreationJob job;
  CompressSettings compress = options.compress;
  compress.fps = oracle.fps;  // one --fps for the compression and the oracle
  if (int code = CompressStep(session, job, compress); code != kExitOk) return code;
  if (int code = RunOracleStep(session, job, oracle); code != kExitOk) return code;
  // Printed before the final AVI is written, so the oracle's result is out even if the last step
  // fails.
  PrintOracleResult(session, job, oracle.json);
  CAVIFile low, fast;
  if (!OpenMovie(session, low, oracle.low) || !OpenMovie(session, fast, oracle.fast))
    return kExitFailure;
  return WriteFinalStep(session, job, low, fast, FinalOutOf(options));
}

// The ladder in one run: its rungs, their measuring (always afresh: the
// rungs are new), the choice and the final over the rungs.
int RunLadderFull(Session& session, const FullOptions& options) {
  const std::string& original = options.compress.input;
  LadderOracleOptions choice = *options.choice;
  // The rung names come from the same quantizers and folder that the compression is given below,
  // so the later steps look for the movies under matching names.
  choice.movies = LadderRungNames(original, options.ladder.quantizers, options.ladder.outDir);
  OracleSettings oracle = options.oracle;
  oracle.original = original;
  LadderStepFiles files{FinalOutOf(options), true};
  // Every output is checked before the first is made.
  std::vector<JobFile> outputs = {{kRoleLadderMetrics, LadderMetricsFileOf(choice, choice.movies)},
                                  {kRoleProject, oracle.saveProject},
                                  {kRoleFinal, files.final}};
  // One entry per rung joins the three fixed ones: three rungs make six files to check.
  for (const std::string& rung : choice.movies) outputs.push_back({kRoleRung, rung});
  if (int code = CheckOutputs(session, {{kRoleOriginal, original}}, outputs); code != kExitOk)
    return code;
  if (int code = RunLadderCompress(session, options.ladder); code != kExitOk) return code;
  // Handed to LadderOracleStep first; printing, building the rows and writing the final all take
  // it afterwards, so these steps cannot be reordered.
  LadderRun run;
  if (int code = LadderOracleStep(session, choice, oracle, files, run); code != kExitOk)
    return code;
  if (int code = PrintLadderResult(session, run, oracle); code != kExitOk) return code;
  if (int code = LadderRowsStep(session, run, oracle); code != kExitOk) return code;
  return LadderFinalStep(session, run, files.final);
}

}  // namespace

void AddCompressCommand(CLI::App& app, CommandAction& action) {
  auto settings = std::make_shared<CompressSettings>();
  CLI::App* command = app.add_subcommand(
      "compress", "Compress an uncompressed movie into the LOW and FAST movies in one pass");
  AddCodecOptions(*command, *settings);
  command->add_option("--low-out", settings->lowOut,
                      "The LOW movie to write (default: the input's name + _low.avi)");
  command->add_option("--fast-out", settings->fastOut,
                      "The FAST movie to write (default: the input's name + _fast.avi)");
  command
      ->add_option("--fps", settings->fps,
                   "The frame rate of LOW and FAST from an original in another container, its "
                   "pictures taken at it as ffmpeg's fps filter takes them (default: the whole "
                   "rate nearest its own)")
      ->check(CLI::Range(1, 1000));
  AddThreadsOption(*command, [settings](int n) { settings->threads = n; });
  command->add_flag("--json", settings->json, "Print the movies written as JSON");
  auto ladder = std::make_shared<LadderSettings>();
  CLI::Option* ladderOption = AddLadderOptions(*command, *ladder);
  // A ladder takes one codec: the two-codec options are only needed without it.
  for (const char* name : {"--low-codec", "--fast-codec", "--low-out", "--fast-out"}) {
    // Dropping the requirement here lets a ladder run parse without codecs; the callback below
    // demands them again when there is no ladder.
    command->get_option(name)->excludes(ladderOption)->required(false);
  }
  command->callback([settings, ladder, ladderOption, command, &action] {
    if (*ladderOption) {
      CheckLadderSettings(*ladder);
      // --input, --threads and --audio are parsed into the two-codec settings whichever way is
      // chosen, so the ladder gets its copies once parsing is done.
      ladder->input = settings->input;
      ladder->threads = settings->threads;
      ladder->audio = settings->audio;
      action = [ladder](Session& session) { return RunLadderCompress(session, *ladder); };
      return;
    }
    for (const char* name : {"--low-codec", "--fast-codec"}) {
      // Thrown from the callback, this is reported like any other missing required option.
      if (command->count(name) == 0) throw CLI::RequiredError(name);
    }
    action = [settings](Session& session) { return RunCompress(session, *settings); };
  });
}

void AddFullCommand(CLI::App& app, CommandAction& action) {
  auto options = std::make_shared<FullOptions>();
  CLI::App* command = app.add_subcommand(
      "full", "Full automatic creation: compress, build the encoding list, write the final AVI");
  AddCodecOptions(*command, options->compress);
  DefaultToPresets(*command, options->compress);
  command->add_option("--out", options->out,
                      "The final AVI to write (default: the input's name + _final.avi)");
  AddOracleParameterOptions(*command, options->oracle);
  // One --threads sets the count for the compression, the oracle and the ladder alike, which is
  // why the callback below copies only input and audio to the ladder.
  AddThreadsOption(*command, [options](int n) {
    options->compress.threads = options->oracle.threads = options->ladder.threads = n;
  });
  AddOracleChoiceOptions(*command, options->oracle);
  options->choice = AddLadderChoiceOptions(*command);
  CLI::Option* ladderOption = AddLadderOptions(*command, options->ladder);
  // DefaultToPresets has already made both options optional. Its presets are stored in the
  // settings and do not count as options given, so they do not trip this exclusion.
  for (const char* name : {"--low-codec", "--fast-codec"})
    command->get_option(name)->excludes(ladderOption);
  command->callback([options, ladderOption, command, &action] {
    if (*ladderOption) {
      CheckLadderSettings(options->ladder);
      CheckLadderChoiceUsage(*command, *options->choice, "--ladder");
      options->ladder.input = options->compress.input;
      options->ladder.audio = options->compress.audio;
      action = [options](Session& session) { return RunLadderFull(session, *options); };
      return;
    }
    // The choice options are registered whether or not --ladder is given, so their use is checked
    // in this branch too.
    CheckTwoMovieChoiceUsage(*command, *options->choice);
    action = [options](Session& session) { return RunFull(session, *options); };
  });
}

}  // namespace zembrel::cli
