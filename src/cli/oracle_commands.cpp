// `oracle`, `write` and `auto`: the automatic encoding list, "Start Creating"
// from a saved project, and both in one go.

#include <memory>
#include <vector>

#include "cli/commands.h"
#include "cli/job_steps.h"
#include "cli/ladder_oracle_command.h"
#include "cli/shared_options.h"
#include "media/movie_compatibility.h"
#include "settings/project_file.h"

namespace zembrel::cli {
namespace {

struct WriteOptions {
  std::string project;
  std::string out;
};

// The oracle's settings are a member, so `auto` can pass them to the same helpers that `oracle`
// uses.
struct AutoOptions {
  OracleSettings oracle;
  std::string out;
};

// The command line has no screens, slider or popups to follow a loaded project.
class NoProjectView : public ProjectLoadTarget {
 public:
  // Keeps only a reference, so the sink must outlive the view. Messages raised during loading
  // still reach it, while the calls meant for a window do nothing.
  explicit NoProjectView(MessageSink& messages) : messages_(messages) {}
  MessageSink& Messages() override { return messages_; }
  void ResetView() override {}
  void MovieOpened(MovieRole, CAVIFile&, const std::string&) override {}
  void MoveSlider(int) override {}
  void LoadFinished() override {}

 private:
  MessageSink& messages_;
};

void AddMovieOptions(CLI::App& command, OracleSettings& settings) {
  command.add_option("--low", settings.low, "The LOW movie (low-motion encoding)")->required();
  command.add_option("--fast", settings.fast, "The FAST movie (fast-motion encoding)")->required();
  command.add_option("--original", settings.original, "The uncompressed original")->required();
}

int RunOracle(Session& session, const OracleSettings& settings) {
  // Outputs are checked against the inputs before any measuring, so a refused path costs no time
  // and overwrites nothing.
  if (int code = CheckOutputs(session, OracleInputs(settings), OracleOutputs(settings));
      code != kExitOk) {
    return code;
  }
  CCreationJob job;
  if (int code = RunOracleStep(session, job, settings); code != kExitOk) return code;
  // Reads the result from the job, so it comes after the oracle step has succeeded.
  PrintOracleResult(session, job, settings.json);
  return kExitOk;
}

// A project's rows are LOW and FAST rows, ladder rows, or both; the movies
// the rows name must open.
int CheckProjectMovies(Session& session, const EncodingList& rows, CAVIFile& low, CAVIFile& fast,
                       const LadderMovies& ladder) {
  // Without a ladder the LOW and FAST movies are needed whatever the rows say, even when there are
  // none. With a ladder they are needed only once a row that is not a ladder row turns up.
  bool lowFastRows = ladder.empty();
  std::vector<bool> used(ladder.size(), false);
  for (int r = 0; r < rows.RowCount(); ++r) {
    int movie = rows.Values(r).movie;
    if (!IsLadderRow(rows.Row(r)))
      lowFastRows = true;
    else if (movie >= 0 && size_t(movie) < used.size())
      used[size_t(movie)] = true;
  }
  if (lowFastRows && (!low.IsOpen() || !fast.IsOpen())) {
    return session.Fail("The project's LOW and FAST movies must both open");
  }
  for (size_t n = 0; n < ladder.size(); ++n) {
    // Only movies that a row uses must open. With three movies and rows naming 0 and 2, movie 1
    // may stay closed. The number in the message counts from 0, as the rows do.
    if (used[n] && !ladder[n]->IsOpen()) {
      return session.Fail("The project's movie " + std::to_string(n) + " of its ladder must open");
    }
  }
  return kExitOk;
}

// "Load Project Settings", then "Start Creating".
int RunWrite(Session& session, const WriteOptions& options) {
  // These objects own the movies that loading opens. They live to the end of this function because
  // the final step reads from them.
  CAVIFile low, fast;
  LadderMovies ladder;
  CIniFile live;
  NoProjectView view(session.host());
  EncodingList& rows = session.host().Rows();
  if (!LoadProject(options.project, live, rows, low, fast, ladder, view)) {
    return session.Fail("Cannot read the project file " + options.project);
  }
  if (int code = CheckProjectMovies(session, rows, low, fast, ladder); code != kExitOk) {
    return code;
  }
  // The project must be loaded before this check, since only then are the names of its movies
  // known. The project file is an input too, so the final AVI cannot take its place.
  std::vector<JobFile> inputs = {{kRoleProject, options.project},
                                 {kRoleLowMovie, low.GetFileName()},
                                 {kRoleFastMovie, fast.GetFileName()}};
  std::vector<CAVIFile*> ladderMovies;
  for (const std::unique_ptr<CAVIFile>& movie : ladder) {
    inputs.push_back({kRoleLadderMovie, movie->GetFileName()});
    // Borrowed pointers: `ladder` keeps ownership and must not change until the final step is
    // done.
    ladderMovies.push_back(movie.get());
  }
  if (int code = CheckOutputs(session, inputs, {{kRoleFinal, options.out}}); code != kExitOk) {
    return code;
  }
  // Every row may have been dropped as it was read (told then).
  if (rows.RowCount() == 0) {
    return session.Fail("The project file " + options.project +
                        " has no rows with frames to write; nothing was written.");
  }
  CCreationJob job;
  return WriteFinalStep(session, job, low, fast, options.out, ladderMovies);
}

// The final writer refuses LOW and FAST movies that cannot be mixed; `auto`
// says so before it measures them. A movie that does not open is told by
// the oracle's run.
int CheckMix(Session& session, const OracleSettings& settings) {
  CAVIFile low, fast;
  // The results of the two Open calls are ignored on purpose, as the oracle's run tells of a movie
  // that does not open. These objects serve this check alone; RunAuto opens the movies again for
  // writing.
  low.Open(settings.low);
  fast.Open(settings.fast);
  std::string refusal = MixRefusal({&low, &fast});
  return refusal.empty() ? kExitOk : session.Fail(refusal);
}

int RunAuto(Session& session, const AutoOptions& options) {
  std::vector<JobFile> outputs = OracleOutputs(options.oracle);
  // The final AVI joins the oracle's own outputs, so one check covers every path before the long
  // measuring starts.
  outputs.push_back({kRoleFinal, options.out});
  if (int code = CheckOutputs(session, OracleInputs(options.oracle), outputs); code != kExitOk) {
    return code;
  }
  if (int code = CheckMix(session, options.oracle); code != kExitOk) return code;
  CCreationJob job;
  if (int code = RunOracleStep(session, job, options.oracle); code != kExitOk) return code;
  // Printed before the final AVI is begun, so the choice has been shown even if the writing then
  // fails.
  PrintOracleResult(session, job, options.oracle.json);
  // The window's own LOW and FAST objects, apart from the oracle's copies.
  CAVIFile low, fast;
  // The second movie is not tried when the first fails, so at most one of the two is reported.
  if (!OpenMovie(session, low, options.oracle.low) ||
      !OpenMovie(session, fast, options.oracle.fast)) {
    return kExitFailure;
  }
  // The job that ran the oracle is used again for the writing. No ladder movies are passed, since
  // this path mixes LOW and FAST only.
  return WriteFinalStep(session, job, low, fast, options.out);
}

}  // namespace

void AddOracleCommand(CLI::App& app, CommandAction& action) {
  // CLI11 keeps references to these fields and fills them during parsing, after this function has
  // returned. The shared pointer held by the callback, and later by the action, keeps them alive.
  auto settings = std::make_shared<OracleSettings>();
  CLI::App* command = app.add_subcommand(
      "oracle", "Build the encoding list: measure LOW and FAST against the original and decide");
  AddMovieOptions(*command, *settings);
  AddOracleParameterOptions(*command, *settings);
  AddThreadsOption(*command, [settings](int n) { settings->threads = n; });
  AddOracleChoiceOptions(*command, *settings);
  auto ladder = AddLadderOracleOptions(*command);
  // Runs during parsing, once the command is recognised, and only stores the work; main runs the
  // action afterwards. `action` is held by reference, so the caller's variable must outlive the
  // parse.
  command->callback([command, ladder, settings, &action] {
    // An empty action means that the ladder path does not apply, and the LOW and FAST path takes
    // over.
    action = LadderOracleAction(*command, ladder, settings);
    if (action) return;
    action = [settings](Session& session) { return RunOracle(session, *settings); };
  });
}

void AddWriteCommand(CLI::App& app, CommandAction& action) {
  auto options = std::make_shared<WriteOptions>();
  CLI::App* command =
      app.add_subcommand("write", "Write the final AVI from a project file's encoding list");
  command->add_option("--project", options->project, "The project file (INI)")->required();
  command->add_option("--out", options->out, "The final AVI to write")->required();
  // The inner lambda copies the shared pointer, so the options are still there when main calls the
  // action.
  command->callback([options, &action] {
    action = [options](Session& session) { return RunWrite(session, *options); };
  });
}

void AddAutoCommand(CLI::App& app, CommandAction& action) {
  auto options = std::make_shared<AutoOptions>();
  CLI::App* command =
      app.add_subcommand("auto", "Build the encoding list, then write the final AVI");
  AddMovieOptions(*command, options->oracle);
  command->add_option("--out", options->out, "The final AVI to write")->required();
  AddOracleParameterOptions(*command, options->oracle);
  AddThreadsOption(*command, [options](int n) { options->oracle.threads = n; });
  AddOracleChoiceOptions(*command, options->oracle);
  auto ladder = AddLadderOracleOptions(*command);
  command->callback([command, ladder, options, &action] {
    // Points at the oracle member but shares ownership of the whole AutoOptions, so the ladder
    // action can hold the settings without copying them and without their owner being freed.
    std::shared_ptr<OracleSettings> settings(options, &options->oracle);
    // Unlike `oracle`, this passes the path of the final AVI, so the ladder path knows where to
    // write it.
    action = LadderOracleAction(*command, ladder, settings, options->out);
    if (action) return;
    action = [options](Session& session) { return RunAuto(session, *options); };
  });
}

}  // namespace zembrel::cli
