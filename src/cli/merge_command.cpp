// `merge --out OUT.avi [--no-pad-audio] [--json] FILE...`: "Merge AVIs".

#include <memory>
#include <vector>

#include "avi/file_io.h"
#include "cli/commands.h"
#include "cli/job_runner.h"
#include "cli/job_steps.h"
#include "cli/json_writer.h"
#include "cli/movie_json.h"

namespace zembrel::cli {
namespace {

struct MergeOptions {
  std::string out;
  bool noPadAudio = false;
  bool json = false;
  std::vector<std::string> files;
};

// The merged file, what went into it and what the user was told.
void PrintMergeResult(Session& session, const MergeOptions& options, const JobOutcome& outcome) {
  session.EndProgress();
  JsonWriter json;
  json.BeginDocument();
  WriteMovieMembers(json, options.out);
  json.Key("sources").BeginArray();
  for (const std::string& file : options.files) json.String(file);
  json.EndArray().Key("warnings").BeginArray();
  for (const std::string& warning : outcome.warnings) json.String(FoldLines(warning));
  std::printf("%s\n", json.EndArray().EndObject().Text().c_str());
}

// The window leaves out a file that does not open and merges the rest; a
// command line that did so would hand a script a movie with a part missing,
// so every file must open before anything is written.
bool AddSources(CCreationJob& job, const std::vector<std::string>& files) {
  bool all = true;
  for (const std::string& file : files) {
    size_t before = job.mergeSources.size();
    job.AddMergeSource(file);
    all = job.mergeSources.size() > before && all;
  }
  return all;
}

int RunMerge(Session& session, const MergeOptions& options) {
  std::vector<JobFile> inputs;
  for (const std::string& file : options.files) inputs.push_back({kRoleMergeSource, file});
  if (int code = CheckOutputs(session, inputs, {{kRoleMergeOutput, options.out}});
      code != kExitOk) {
    return code;
  }
  CCreationJob job;
  job.host = &session.host();
  job.SetMode(kModeMerge);
  job.ClearMergeSources();
  job.padAudio = !options.noPadAudio;
  if (!AddSources(job, options.files)) return kExitFailure;
  job.CreateMergeOutput(options.out);
  if (!job.mergeOutputFile.IsOpen()) return kExitFailure;
  RunOnWorker(session, job, kModeMerge);
  if (int code = ReportOutcome(session, job); code != kExitOk) return code;
  if (!FileExists(options.out)) return session.Fail("Nothing was written to " + options.out);
  if (options.json) PrintMergeResult(session, options, job.GetOutcome());
  return kExitOk;
}

}  // namespace

void AddMergeCommand(CLI::App& app, CommandAction& action) {
  auto options = std::make_shared<MergeOptions>();
  CLI::App* command = app.add_subcommand("merge", "Join AVI files one after the other");
  command->add_option("--out", options->out, "The merged AVI to write")->required();
  command->add_flag("--no-pad-audio", options->noPadAudio,
                    "Do not fill each file's audio with silence up to its video length");
  command->add_flag("--json", options->json, "Print the merged file and the warnings as JSON");
  command->add_option("FILE", options->files, "The files to join, in order")->required();
  command->callback([options, &action] {
    action = [options](Session& session) { return RunMerge(session, *options); };
  });
}

}  // namespace zembrel::cli
