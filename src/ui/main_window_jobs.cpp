// The commands that run the job's other modes: "Auto Create Encoding List",
// "Full Creation" (of two codecs or of a ladder) and "Merge AVIs".

#include <strings.h>

#include <QFileInfo>
#include <QMessageBox>

#include "codec/ladder_codecs.h"
#include "jobs/default_names.h"
#include "ui/file_dialogs.h"
#include "ui/file_filters.h"
#include "ui/full_creation_dialog.h"
#include "ui/main_window.h"
#include "ui/merge_dialog.h"
#include "ui/oracle_options_dialog.h"
#include "ui/ui_text.h"
#include "ui/wait_dialog.h"

namespace zembrel::ui {
namespace {

std::string AbsolutePathOf(const std::string& path) {
  return PathFromQt(QFileInfo(PathToQt(path)).absoluteFilePath());
}

// A movie the oracle has open under the same name (letter case aside) is not
// read again. The original may be a movie in any container.
void OpenForOracle(MessageSink& messages, CAVIFile& movie, const std::string& path,
                   bool original = false) {
  if (strcasecmp(movie.GetFileName().c_str(), path.c_str()) == 0) return;
  ShowOpenMessages(messages, movie, original ? movie.OpenOriginal(path) : movie.Open(path));
}

}  // namespace

void CMainDlg::OnAutoCreate() {
  if (oracleOptions_->exec() != QDialog::Accepted) return;
  const COracleOptionsDlg& options = *oracleOptions_;
  if (RefusedOutputs({{kRoleLowMovie, low_.GetFileName()},
                      {kRoleFastMovie, fast_.GetFileName()},
                      {kRoleOriginal, options.originalFile}},
                     OracleRunOutputs(options.oracleFile))) {
    return;
  }
  StartOracleRun();
}

bool CMainDlg::RefusedCreationOutputs(const CFullCreationDlg& dialog) {
  std::vector<JobFile> inputs(1, JobFile{kRoleOriginal, dialog.inputName});
  std::vector<JobFile> outputs;
  outputs.push_back({kRoleLowMovie, dialog.lowName});
  outputs.push_back({kRoleFastMovie, dialog.fastName});
  for (const JobFile& file : OracleRunOutputs(dialog.oracleName)) outputs.push_back(file);
  return RefusedOutputs(inputs, outputs);
}

// The same checks as the command line's: an output that is an input's file
// is refused before anything is touched.
bool CMainDlg::RefusedOutputs(const std::vector<JobFile>& inputs,
                              const std::vector<JobFile>& outputs) {
  // An empty text means no objection. On true the user has already been told, so callers just
  // stop.
  std::string refusal = OutputRefusal(inputs, outputs);
  if (refusal.empty()) return false;
  QMessageBox::warning(this, "Error", UiMessage(refusal));
  return true;
}

void CMainDlg::StartOracleRun() {
  const COracleOptionsDlg& options = *oracleOptions_;
  BeginBusy();
  job_.oracleFileName = options.oracleFile;
  job_.oracleValue = double(options.oracleValue);
  job_.comparisonValue = double(options.comparisonValue);
  job_.sizeLimitOn = options.useMaxSize;
  job_.maxFinalSize = options.maxSizeKBytes;
  job_.oracleChoices = options.choices;
  StoreOracleChoices(live_, options.choices);
  OpenForOracle(Messages(), job_.oracle.lowMovie, low_.GetFileName());
  OpenForOracle(Messages(), job_.oracle.fastMovie, fast_.GetFileName());
  OpenForOracle(Messages(), job_.oracle.originalMovie, options.originalFile, true);
  job_.oracle.host = this;
  job_.SetMode(kModeRunOracle);
  SignalWorker();
}

void CMainDlg::PrepareOracleOptions() {
  COracleOptionsDlg& options = *oracleOptions_;
  // A name already set is kept; only an empty one is derived from the LOW movie, so that movie
  // must be open under its final name before this call.
  if (options.oracleFile.empty()) {
    options.oracleFile = DefaultOracleName(low_.GetFileName());
  }
  // One variable serves both reads. Each option is assigned only when its own key was read, so a
  // missing key leaves that option unchanged.
  float value = 0;
  if (live_.GetFloat(kMovieSection, kOracleValueKey, value)) options.oracleValue = value;
  if (live_.GetFloat(kMovieSection, kComparisonValueKey, value)) options.comparisonValue = value;
  live_.GetString(kMovieSection, kOriginalFileKey, options.originalFile);
}

void CMainDlg::OnFullCreation() {
  CFullCreationDlg& dialog = *fullCreation_;
  int answer = dialog.exec();
  if (answer == QDialog::Accepted && dialog.LadderChosen()) {
    StartLadderCreation(dialog);
  } else if (answer == QDialog::Accepted && !RefusedCreationOutputs(dialog)) {
    job_.SetMode(kModeCompressAndClose);
    job_.OpenSources("", "", dialog.inputName);
    CAVIStream* video = job_.originalFile.GetStream(job_.originalFile.GetFirstVideo());
    int rate = video ? video->NearestWholeRate() : 25;
    job_.SetupCompressedOutput(dialog.lowName, rate, false);
    job_.SetupCompressedOutput(dialog.fastName, rate, true);
    BeginBusy();
    SignalWorker();
    // The window stays usable while the wait dialog is up: the priority box
    // and "Pause" act on the compression.
    wait_->Start([this, low = dialog.lowName, fast = dialog.fastName](int result) {
      CompressionEnded(result, low, fast);
    });
  }
  dialog.lowCodecChosen = false;
  dialog.fastCodecChosen = false;
}

// An abort the user confirmed closes the program, as it always has.
void CMainDlg::CompressionEnded(int result, const std::string& lowName,
                                const std::string& fastName) {
  if (result != 0) {
    job_.abort = true;
    done(0);
    return;
  }
  LeaveLadderProject();
  OpenMovie(low_, lowName, true);
  live_.SetString(kMovieSection, kLowFileKey, lowName);
  OpenMovie(fast_, fastName, false);
  live_.SetString(kMovieSection, kFastFileKey, fastName);
  // The files were replaced: the oracle's handles, kept by name, would
  // still read the old movies.
  job_.oracle.lowMovie.Discard();
  job_.oracle.fastMovie.Discard();
  PrepareOracleOptions();
  StartOracleRun();
}

// The dialog has checked the settings and the outputs (ReadLadder).
void CMainDlg::StartLadderCreation(const CFullCreationDlg& dialog) {
  const LadderCreationSettings& ladder = dialog.ladderSettings;
  std::vector<std::string> rungs = LadderRungNames(dialog.inputName, ladder.quantizers);
  job_.OpenSources("", "", dialog.inputName);
  CAVIStream* video = job_.originalFile.GetStream(job_.originalFile.GetFirstVideo());
  job_.framesPerSecond = video ? video->NearestWholeRate() : 25;
  job_.ladder = LadderRequest{ladder.codec, ladder.quantizers, rungs, ladder.keySeconds,
                              DefaultLadderKeyOffset(ladder.codec)};
  LadderChoosing choosing;
  choosing.movies = rungs;
  choosing.original = dialog.inputName;
  choosing.maxSizeKBytes = ladder.maxSizeKBytes;
  choosing.targetPsnr = ladder.targetPsnr;
  choosing.fresh = true;  // the rungs are new
  choosing.final = ladder.finalName;
  choosing.outputs = {{kRoleProject, ladder.projectName}, {kRoleFinal, ladder.finalName}};
  job_.ladderChoice = choosing;
  ladderProject_ = ladder.projectName;
  job_.SetMode(kModeCreateLadder);
  BeginBusy();
  SignalWorker();
  // Unlike the two codecs' compression, an abort stops the run and the
  // window stays.
  wait_->Start([this](int result) {
    if (result != 0) job_.abort = true;
  });
}

// Called while the worker waits at the end of the run: the project made is
// saved as the command line saves it, and loaded as "Load Project Settings"
// loads one, with its rows, screens and chart.
void CMainDlg::LadderCreationEnded() {
  job_.abort = false;
  LadderRun run = std::move(job_.ladderRun);
  EncodingList rows = std::move(job_.ladderRows);
  job_.ladderRun = LadderRun{};
  job_.ladderRows.DeleteAll();
  if (!job_.GetOutcome().done) return;
  OracleChoices choices;
  choices.metric = OracleMetric::kPsnr;
  if (const LadderGoal& goal = run.goal; goal.targetPsnr) {
    choices.target.on = true;
    choices.target.meanPsnr = *goal.targetPsnr;
  }
  std::vector<std::string> paths;
  for (const std::string& path : run.paths) paths.push_back(AbsolutePathOf(path));
  CIniFile store = LadderProjectStore(AbsolutePathOf(run.original), paths, choices);
  if (Status saved = SaveProject(store, rows, ladderProject_); !saved) {
    QMessageBox::warning(this, "Error",
                         UiMessage("Can\xB4t write the project file " + ladderProject_ +
                                   "\r\n\r\n" + saved.message()));
    return;
  }
  run = LadderRun{};  // the window opens the movies itself
  LoadProjectFrom(ladderProject_);
}

void CMainDlg::OnMergeAvis() {
  CMergeDlg& dialog = *merge_;
  if (dialog.exec() != QDialog::Accepted || dialog.files.empty()) return;
  QString path = ChooseSaveFile(this, FileKind::kMovie);
  if (!path.isEmpty()) MergeTo(dialog.files, dialog.syncAudio, PathFromQt(path));
}

// Sources that do not open have been reported and are left out.
void CMainDlg::MergeTo(const std::vector<std::string>& sources, bool syncAudio,
                       const std::string& path) {
  std::vector<JobFile> inputs;
  for (const std::string& source : sources) inputs.push_back({kRoleMergeSource, source});
  if (RefusedOutputs(inputs, {{kRoleMergeOutput, path}})) return;
  job_.SetMode(kModeMerge);
  // The job object outlives a single merge, so the earlier sources are cleared before the new ones
  // are added.
  job_.ClearMergeSources();
  job_.padAudio = syncAudio;
  for (const std::string& source : sources) job_.AddMergeSource(source);
  job_.CreateMergeOutput(path);
  BeginBusy();
  SignalWorker();
}

}  // namespace zembrel::ui
