/*
 * Carries out the steps behind the commands: the oracle run, the writing of the final AVI and the
 * compression into a low and a fast movie, and prints the results of the first and the last. Each
 * of these steps fills in the caller's job, lets RunOnWorker run it to its end, and reads the
 * outcome before it looks at any output. Steps return an exit code and stop at the first failure.
 * Names the user left out are derived by small functions from the settings alone, so checking,
 * running and printing arrive at the same paths. The oracle result is printed from what the run
 * left in the job and the host, so the run has to come first.
 */
#include "cli/job_steps.h"

#include <cstdio>

#include "avi/file_io.h"
#include "avi/file_io_temporary.h"
#include "cli/encoding_list_output.h"
#include "cli/file_names.h"
#include "cli/job_runner.h"
#include "cli/json_writer.h"
#include "cli/movie_json.h"
#include "oracle/job_threads.h"
#include "settings/project_file.h"

namespace zembrel::cli {
namespace {

// The two options the full creation dialog would hold after the user's codec
// choice.
class FixedCompressionOptions : public CompressionOptionsSource {
 public:
  // Holds its own copies and answers each request from them, so the job gets its options without a
  // dialog.
  FixedCompressionOptions(CompressionOptions low, CompressionOptions fast)
      : low_(std::move(low)), fast_(std::move(fast)) {}
  CompressionOptions GetLowOptions() override { return low_; }
  CompressionOptions GetFastOptions() override { return fast_; }

 private:
  CompressionOptions low_;
  CompressionOptions fast_;
};

// Gives null both when there is no such stream and when the stream found is not video, so callers
// need a single test.
CAVIStream* FirstVideo(CAVIFile& movie) {
  CAVIStream* stream = movie.GetStream(movie.GetFirstVideo());
  return stream && stream->GetType() == kStreamTypeVideo ? stream : nullptr;
}

// Every movie is tried, so that each one that fails is reported.
bool OpenOracleMovies(Session& session, COracle& oracle, const OracleSettings& settings) {
  bool opened = OpenMovie(session, oracle.lowMovie, settings.low);
  // The call stands to the left of && on purpose: the other way round, a failed LOW movie would
  // skip it and its messages would not appear.
  opened = OpenMovie(session, oracle.fastMovie, settings.fast) && opened;
  CAVIFile& original = oracle.originalMovie;
  opened = ShowOpenMessages(session.host(), original,
                            original.OpenOriginal(settings.original, {}, settings.fps)) &&
           opened;
  return opened;
}

void SetOracleParameters(CCreationJob& job, const OracleSettings& settings) {
  job.oracleValue = settings.oracleValue;
  job.comparisonValue = settings.comparisonValue;
  // The flag says whether there is a limit at all; the 0 stored below when none was given is only
  // a filler.
  job.sizeLimitOn = settings.maxSizeKBytes.has_value();
  job.maxFinalSize = settings.maxSizeKBytes.value_or(0);
  job.oracleFileName = OracleFileOf(settings);
  job.threadCount = settings.threads;
  job.oracleChoices = settings.choices;
  // Has to follow the copy of the choices, which would overwrite it. The size-quality curve is
  // drawn from the metrics, so asking for a curve switches them on.
  job.oracleChoices.metricsWanted = !settings.curve.empty();
}

// The live settings store as the window holds it after this run.
CIniFile LiveSettings(const OracleSettings& settings) {
  // Builds a fresh store in memory; nothing reaches the disk until the caller saves it as a
  // project.
  CIniFile live;
  live.SetInt(kSliderSection, kSliderValueKey, 0);
  live.SetString(kMovieSection, kLowFileKey, AbsolutePath(settings.low));
  live.SetString(kMovieSection, kFastFileKey, AbsolutePath(settings.fast));
  live.SetString(kMovieSection, kOriginalFileKey, AbsolutePath(settings.original));
  live.SetFloat(kMovieSection, kOracleValueKey, float(settings.oracleValue));
  live.SetFloat(kMovieSection, kComparisonValueKey, float(settings.comparisonValue));
  StoreOracleChoices(live, settings.choices);
  return live;
}

// Told when the job will take fewer threads than asked for: more
// than a few per core only wait for one another.
void ThreadsTold(Session& session, int requested) {
  // This only informs the user: the job still receives the number asked for. A request that is not
  // lowered passes without a message.
  int used = JobThreadCount(requested);
  if (requested > used) {
    session.console().Message("--threads " + std::to_string(requested) + " lowered to " +
                              std::to_string(used) + ", " + std::to_string(kJobThreadsPerCore) +
                              " for each of the " + std::to_string(ProcessorCores()) +
                              " processor cores");
  }
}

// A job's output is complete on disk once its file is closed; one that is
// not there was not written, whatever the job said.
int CheckWritten(Session& session, const std::string& path) {
  // Only the existence of the file is tested, not its size or contents. The path is noted as whole
  // after that test, never before.
  if (!FileExists(path)) return session.Fail("Nothing was written to " + path);
  session.NoteWhole(path);
  return kExitOk;
}

}  // namespace

int CheckOutputs(Session& session, const std::vector<JobFile>& inputs,
                 const std::vector<JobFile>& outputs) {
  std::string refusal = OutputRefusal(inputs, outputs);
  // An empty refusal means the files may be used; otherwise it is the message to show.
  return refusal.empty() ? kExitOk : session.Fail(refusal);
}

// The run, the list of outputs and the note of the written file all take the name from here, so
// they cannot disagree about it.
std::string OracleFileOf(const OracleSettings& settings) {
  return settings.oracleFile.empty() ? DefaultOracleName(settings.low) : settings.oracleFile;
}

std::vector<JobFile> OracleInputs(const OracleSettings& settings) {
  return {{kRoleLowMovie, settings.low},
          {kRoleFastMovie, settings.fast},
          {kRoleOriginal, settings.original}};
}

std::vector<JobFile> OracleOutputs(const OracleSettings& settings) {
  std::vector<JobFile> outputs = OracleRunOutputs(OracleFileOf(settings));
  // The entry is added even when no project is to be saved; its path is then empty.
  outputs.push_back({kRoleProject, settings.saveProject});
  return outputs;
}

bool OpenMovie(Session& session, CAVIFile& movie, const std::string& path) {
  return ShowOpenMessages(session.host(), movie, movie.Open(path));
}

// The order matters: the movies are opened and the parameters set before the worker starts, and
// the curve and the project are written only after it has ended with success. A failure on the way
// leaves the later files unwritten.
int RunOracleStep(Session& session, CCreationJob& job, const OracleSettings& settings) {
  job.host = &session.host();
  if (!OpenOracleMovies(session, job.oracle, settings)) return kExitFailure;
  SetOracleParameters(job, settings);
  ThreadsTold(session, settings.threads);
  job.oracle.host = &session.host();
  RunOnWorker(session, job, kModeRunOracle);
  if (int code = ReportOutcome(session, job); code != kExitOk) return code;
  // The oracle keeps a failure flag of its own, so a job that reports success is not enough to go
  // on.
  if (job.oracle.failed) return session.Fail("The oracle could not measure the movies.");
  // Noted only if this run really wrote the oracle file.
  if (job.oracle.WroteOracleFile()) session.NoteWhole(OracleFileOf(settings));
  if (!settings.curve.empty()) {
    if (int code = WriteCurveStep(session, job.oracle, settings.curve); code != kExitOk)
      return code;
    session.NoteWhole(settings.curve);
  }
  if (settings.saveProject.empty()) return kExitOk;
  // The rows are taken from the host after the run, so the project holds the list as it stands
  // then.
  if (Status saved =
          SaveProject(LiveSettings(settings), session.host().Rows(), settings.saveProject);
      !saved) {
    return session.Fail("Cannot write the project file " + settings.saveProject + "\r\n\r\n" +
                        saved.message());
  }
  session.NoteWhole(settings.saveProject);
  return kExitOk;
}

int WriteFinalStep(Session& session, CCreationJob& job, CAVIFile& low, CAVIFile& fast,
                   const std::string& out, const std::vector<CAVIFile*>& ladder) {
  job.host = &session.host();
  // The rate is the first movie's, as the window takes LOW's; a ladder
  // project may have no LOW movie.
  CAVIFile& first = ladder.empty() || low.IsOpen() ? low : *ladder[0];
  CAVIStream* video = FirstVideo(first);
  // A missing video stream ends the step only without a ladder. With one, the rate falls back to
  // 25.
  if (!video && ladder.empty())
    return session.Fail("The LOW movie " + low.GetFileName() + " has no video stream");
  job.SetFinalOutput(out, video ? video->GetRate() : 25);
  // An output that could not be created is reported here, before the worker is started.
  if (!job.finalOutputFile.IsOpen()) {
    return session.Fail("Cannot create the final AVI " + out + "\r\n\r\n" +
                        job.finalOutputFile.GetCreateError());
  }
  // The job only borrows the caller's movies. The pointers are cleared right after the run, ahead
  // of any return, so the job is not left pointing at movies that may be gone.
  job.lowMovie = &low;
  job.fastMovie = &fast;
  job.ladderMovies = ladder;
  RunOnWorker(session, job, kModeWriteFinal);
  job.lowMovie = nullptr;
  job.fastMovie = nullptr;
  job.ladderMovies.clear();
  if (int code = ReportOutcome(session, job); code != kExitOk) return code;
  return CheckWritten(session, out);
}

std::string LowOutOf(const CompressSettings& settings) {
  return settings.lowOut.empty() ? DefaultLowName(settings.input) : settings.lowOut;
}

std::string FastOutOf(const CompressSettings& settings) {
  return settings.fastOut.empty() ? DefaultFastName(settings.input) : settings.fastOut;
}

int CompressStep(Session& session, CCreationJob& job, const CompressSettings& settings) {
  job.host = &session.host();
  job.audioOptions = settings.audio;
  job.originalFps = settings.fps;
  // Only the original is given; the LOW and fast paths stay empty because those movies are what
  // this step produces.
  job.OpenSources("", "", settings.input);
  if (!job.originalFile.IsOpen()) return kExitFailure;
  CAVIStream* video = FirstVideo(job.originalFile);
  if (!video) return session.Fail(settings.input + " has no video stream");
  int rate = video->NearestWholeRate();
  // The outputs are set up with a whole number of frames per second, so a rate that comes out
  // below 1 cannot be used.
  if (rate < 1) return session.Fail(settings.input + " has no frame rate");
  std::string lowOut = LowOutOf(settings);
  std::string fastOut = FastOutOf(settings);
  FixedCompressionOptions options(settings.low, settings.fast);
  // The job keeps a pointer to a local object, so each return from here on must reset it first, as
  // the two places below do.
  job.compressionOptionsSource = &options;
  job.threadCount = settings.threads;
  ThreadsTold(session, settings.threads);
  // The last argument picks the output: false for the low movie, true for the fast one.
  job.SetupCompressedOutput(lowOut, rate, false);
  job.SetupCompressedOutput(fastOut, rate, true);
  if (!job.lowOutputFile.IsOpen() || !job.fastOutputFile.IsOpen()) {
    job.compressionOptionsSource = nullptr;
    // If only the fast output failed it is the one named; if both failed, the low one is.
    const CAVIFile& failed = job.lowOutputFile.IsOpen() ? job.fastOutputFile : job.lowOutputFile;
    return session.Fail("Cannot create " + failed.GetFileName() + "\r\n\r\n" +
                        failed.GetCreateError());
  }
  RunOnWorker(session, job, kModeCompressAndClose);
  job.compressionOptionsSource = nullptr;
  if (int code = ReportOutcome(session, job); code != kExitOk) return code;
  // The low movie is checked first; if it is missing, the step ends and the fast one is neither
  // checked nor noted.
  if (int code = CheckWritten(session, lowOut); code != kExitOk) return code;
  return CheckWritten(session, fastOut);
}

int WriteCurveStep(Session& session, const COracle& oracle, const std::string& path) {
  std::vector<MixPoint> points = oracle.SizeQualityPoints();
  if (points.empty()) return session.Fail("No metrics to draw the size-quality curve from");
  std::string text = "kbytes,mean_psnr\n";
  char line[64];
  for (const MixPoint& p : points) {
    // Three decimals for the size and four for the quality: 1234.5 and 41.23456 give
    // "1234.500,41.2346".
    std::snprintf(line, sizeof line, "%.3f,%.4f\n", p.kbytes, p.meanPsnr);
    text += line;
  }
  // The whole table is built in memory first, so the file is written in a single call.
  Status written = WriteFileReplacing(path, text);
  if (!written) return session.Fail("Cannot write " + path + ": " + written.message());
  return kExitOk;
}

void PrintOracleResult(Session& session, CCreationJob& job, bool json) {
  session.EndProgress();
  const EncodingList& rows = session.host().Rows();
  // The JSON text gets its line end here; the list text already ends with one.
  std::string text = json ? OracleResultJson(job.oracle, rows) + "\n" : EncodingListText(rows);
  // fputs prints the text as it is, so a percent sign in it is not taken for a format.
  std::fputs(text.c_str(), stdout);
  std::fflush(stdout);
}

void PrintCompressResult(Session& session, const CompressSettings& settings) {
  session.EndProgress();
  JsonWriter json;
  json.BeginDocument().Member("input", settings.input);
  // The fixed order puts "low" before "fast" in the output.
  for (bool isLow : {true, false}) {
    json.Key(isLow ? "low" : "fast").BeginObject();
    // The names are derived again from the settings, by the same functions CompressStep used, and
    // so match the files it wrote.
    WriteMovieMembers(json, isLow ? LowOutOf(settings) : FastOutOf(settings));
    json.Member("codec", FormatCompressionOptions(isLow ? settings.low : settings.fast))
        .EndObject();
  }
  std::printf("%s\n", json.EndObject().Text().c_str());
  std::fflush(stdout);
}

}  // namespace zembrel::cli
