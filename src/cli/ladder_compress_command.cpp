/*
 * Declares the ladder options of the compress command and runs the compression they describe.
 * Parsing fills a LadderSettings; CheckLadderSettings then looks at the quantizer list as a whole,
 * and the two key-frame functions replace values left unset by the codec's defaults.
 * RunLadderCompress refuses clashing file names, opens the original, copies the settings into a
 * job, runs it on the worker and confirms that the rungs exist.
 */
#include "cli/job_runner.h"
#include "cli/job_steps.h"
#include "cli/ladder_compress.h"
#include "cli/shared_options.h"
#include "codec/ladder_codecs.h"
#include "jobs/default_names.h"

namespace zembrel::cli {

CLI::Option* AddLadderOptions(CLI::App& command, LadderSettings& settings) {
  // CLI11 runs this check before the option's callback, which is why the callback can dereference
  // a second ParseCodecText of the same text without testing it. An empty string means the text is
  // accepted.
  CLI::Validator valid(
      [](std::string& text) -> std::string {
        Result<CompressionOptions> options = ParseCodecText(text);
        return options ? "" : options.message();
      },
      "CODEC");
  CLI::Option* ladder =
      command
          .add_option_function<std::string>(
              "--ladder",
              [&settings](const std::string& text) { settings.codec = *ParseCodecText(text); },
              "Write a ladder instead of LOW and FAST: rungs of this codec "
              "(encoder[:key=value]...) "
              "that differ only in quantizer")
          ->check(valid);
  command
      .add_option("--quantizers", settings.quantizers,
                  "The rungs' quantizers, e.g. 2,3,4,5,6,8,10,12 (x264: its rate factor)")
      ->delimiter(',')
      ->check(CLI::Range(1, 31))
      ->needs(ladder);
  command
      .add_option("--keyint", settings.keySeconds,
                  "The longest distance between key frames, in seconds (default 5; 10 for "
                  "libx264)")
      ->check(CLI::PositiveNumber)
      ->needs(ladder);
  // The range starts at 0, so a typed value cannot be mistaken for -1, the mark for an option that
  // was not given.
  command
      .add_option("--key-offset", settings.keyOffset,
                  "Key frames at this much below each rung's quantizer (at least 1; default 2, "
                  "none for libx264, which takes no offset)")
      ->check(CLI::Range(0, 30))
      ->needs(ladder);
  command
      .add_option("--out-dir", settings.outDir,
                  "The folder the rungs go to (default: beside the input)")
      ->needs(ladder);
  return ladder;
}

void CheckLadderSettings(const LadderSettings& settings) {
  if (std::string refusal = QuantizerListRefusal(settings.quantizers); !refusal.empty())
    throw CLI::ValidationError("--quantizers", refusal);
}

double LadderKeySeconds(const LadderSettings& settings) {
  // PositiveNumber on --keyint keeps 0 from being typed, so 0 here means the option was left out.
  if (settings.keySeconds > 0) return settings.keySeconds;
  return DefaultLadderKeySeconds(settings.codec);
}

int LadderKeyOffset(const LadderSettings& settings) {
  if (settings.keyOffset >= 0) return settings.keyOffset;
  return DefaultLadderKeyOffset(settings.codec);
}

int RunLadderCompress(Session& session, const LadderSettings& settings) {
  // One list of names serves the clash check, the job and the final existence check, so all three
  // speak of the same files. The clash check comes before the original is opened.
  std::vector<std::string> names =
      LadderRungNames(settings.input, settings.quantizers, settings.outDir);
  std::vector<JobFile> outputs;
  for (const std::string& name : names) outputs.push_back({kRoleRung, name});
  if (int code = CheckOutputs(session, {{kRoleOriginal, settings.input}}, outputs);
      code != kExitOk) {
    return code;
  }
  CCreationJob job;
  job.host = &session.host();
  job.audioOptions = settings.audio;
  // A ladder has no LOW or FAST movie to read, so those two names stay empty and only the original
  // is opened.
  job.OpenSources("", "", settings.input);
  if (!job.originalFile.IsOpen()) return kExitFailure;
  CAVIStream* video = job.originalFile.GetStream(job.originalFile.GetFirstVideo());
  if (!video || video->GetType() != kStreamTypeVideo) {
    return session.Fail(settings.input + " has no video stream");
  }
  // A result below 1 is refused here, before it can become the job's framesPerSecond.
  if (video->NearestWholeRate() < 1) return session.Fail(settings.input + " has no frame rate");
  job.framesPerSecond = video->NearestWholeRate();
  job.threadCount = settings.threads;
  job.ladder.codec = settings.codec;
  job.ladder.quantizers = settings.quantizers;
  job.ladder.rungNames = names;
  job.ladder.keySeconds = LadderKeySeconds(settings);
  job.ladder.keyOffset = LadderKeyOffset(settings);
  RunOnWorker(session, job, kModeCompressLadder);
  if (int code = ReportOutcome(session, job); code != kExitOk) return code;
  // A good outcome from the job is not taken as enough: the first rung without a file on disk
  // turns the run into a failure that names it.
  for (const std::string& name : names) {
    if (!FileExists(name)) return session.Fail("Nothing was written to " + name);
  }
  return kExitOk;
}

}  // namespace zembrel::cli
