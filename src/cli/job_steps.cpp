#include "cli/job_steps.h"

#include <cstdio>

#include "avi/file_io.h"
#include "avi/file_io_temporary.h"
#include "cli/encoding_list_output.h"
#include "cli/file_names.h"
#include "cli/job_runner.h"
#include "settings/project_file.h"

namespace zembrel::cli {
namespace {

// The two options the full creation dialog would hold after the user's codec
// choice.
class FixedCompressionOptions : public CompressionOptionsSource {
 public:
  FixedCompressionOptions(CompressionOptions low, CompressionOptions fast)
      : low_(std::move(low)), fast_(std::move(fast)) {}
  CompressionOptions GetLowOptions() override { return low_; }
  CompressionOptions GetFastOptions() override { return fast_; }

 private:
  CompressionOptions low_;
  CompressionOptions fast_;
};

CAVIStream* FirstVideo(CAVIFile& movie) {
  CAVIStream* stream = movie.GetStream(movie.GetFirstVideo());
  return stream && stream->GetType() == kStreamTypeVideo ? stream : nullptr;
}

// Every movie is tried, so that each one that fails is reported.
bool OpenOracleMovies(COracle& oracle, const OracleSettings& settings) {
  bool opened = OpenMovie(oracle.lowMovie, settings.low);
  opened = OpenMovie(oracle.fastMovie, settings.fast) && opened;
  opened = oracle.originalMovie.OpenOriginal(settings.original, true, {}, settings.fps) && opened;
  return opened;
}

void SetOracleParameters(CCreationJob& job, const OracleSettings& settings) {
  job.oracleValue = settings.oracleValue;
  job.comparisonValue = settings.comparisonValue;
  job.sizeLimitOn = settings.maxSizeKBytes.has_value();
  job.maxFinalSize = settings.maxSizeKBytes.value_or(0);
  job.oracleFileName = OracleFileOf(settings);
  job.threadCount = settings.threads;
  job.oracleChoices = settings.choices;
  job.oracleChoices.metricsWanted = !settings.curve.empty();
}

// The live settings store as the window holds it after this run.
CIniFile LiveSettings(const OracleSettings& settings) {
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

// A job's output is complete on disk once its file is closed; one that is
// not there was not written, whatever the job said.
int CheckWritten(Session& session, const std::string& path) {
  if (FileExists(path)) return kExitOk;
  return session.Fail("Nothing was written to " + path);
}

}  // namespace

int CheckOutputs(Session& session, const std::vector<JobFile>& inputs,
                 const std::vector<JobFile>& outputs) {
  std::string refusal = OutputRefusal(inputs, outputs);
  return refusal.empty() ? kExitOk : session.Fail(refusal);
}

std::string OracleFileOf(const OracleSettings& settings) {
  return settings.oracleFile.empty() ? DefaultOracleName(settings.low) : settings.oracleFile;
}

std::vector<JobFile> OracleInputs(const OracleSettings& settings) {
  return {{kRoleLowMovie, settings.low},
          {kRoleFastMovie, settings.fast},
          {kRoleOriginal, settings.original}};
}

std::vector<JobFile> OracleOutputs(const OracleSettings& settings) {
  return {{kRoleOracleFile, OracleFileOf(settings)}, {kRoleProject, settings.saveProject}};
}

bool OpenMovie(CAVIFile& movie, const std::string& path) { return movie.Open(path, true); }

int RunOracleStep(Session& session, CCreationJob& job, const OracleSettings& settings) {
  job.host = &session.host();
  if (!OpenOracleMovies(job.oracle, settings)) return kExitFailure;
  SetOracleParameters(job, settings);
  job.oracle.host = &session.host();
  RunOnWorker(session, job, kModeRunOracle);
  if (int code = ReportOutcome(session, job); code != kExitOk) return code;
  if (job.oracle.failed) return session.Fail("The oracle could not measure the movies.");
  if (!settings.curve.empty()) {
    if (int code = WriteCurveStep(session, job.oracle, settings.curve); code != kExitOk)
      return code;
  }
  if (settings.saveProject.empty()) return kExitOk;
  if (Status saved =
          SaveProject(LiveSettings(settings), session.host().Rows(), settings.saveProject);
      !saved) {
    return session.Fail("Cannot write the project file " + settings.saveProject + "\r\n\r\n" +
                        saved.message());
  }
  return kExitOk;
}

int WriteFinalStep(Session& session, CCreationJob& job, CAVIFile& low, CAVIFile& fast,
                   const std::string& out) {
  job.host = &session.host();
  CAVIStream* video = FirstVideo(low);
  if (!video) return session.Fail("The LOW movie " + low.GetFileName() + " has no video stream");
  job.SetFinalOutput(out, video->GetRate());
  if (!job.finalOutputFile.IsOpen()) {
    return session.Fail("Cannot create the final AVI " + out + "\r\n\r\n" +
                        job.finalOutputFile.GetCreateError());
  }
  job.lowMovie = &low;
  job.fastMovie = &fast;
  RunOnWorker(session, job, kModeWriteFinal);
  job.lowMovie = nullptr;
  job.fastMovie = nullptr;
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
  job.OpenSources("", "", settings.input);
  if (!job.originalFile.IsOpen()) return kExitFailure;
  CAVIStream* video = FirstVideo(job.originalFile);
  if (!video) return session.Fail(settings.input + " has no video stream");
  int rate = video->GetRate();
  if (rate < 1) return session.Fail(settings.input + " has no frame rate");
  std::string lowOut = LowOutOf(settings);
  std::string fastOut = FastOutOf(settings);
  FixedCompressionOptions options(settings.low, settings.fast);
  job.compressionOptionsSource = &options;
  job.threadCount = settings.threads;
  job.SetupCompressedOutput(lowOut, rate, false);
  job.SetupCompressedOutput(fastOut, rate, true);
  if (!job.lowOutputFile.IsOpen() || !job.fastOutputFile.IsOpen()) {
    job.compressionOptionsSource = nullptr;
    const CAVIFile& failed = job.lowOutputFile.IsOpen() ? job.fastOutputFile : job.lowOutputFile;
    return session.Fail("Cannot create " + failed.GetFileName() + "\r\n\r\n" +
                        failed.GetCreateError());
  }
  RunOnWorker(session, job, kModeCompressAndClose);
  job.compressionOptionsSource = nullptr;
  if (int code = ReportOutcome(session, job); code != kExitOk) return code;
  if (int code = CheckWritten(session, lowOut); code != kExitOk) return code;
  return CheckWritten(session, fastOut);
}

int WriteCurveStep(Session& session, const COracle& oracle, const std::string& path) {
  std::vector<MixPoint> points = oracle.SizeQualityPoints();
  if (points.empty()) return session.Fail("No metrics to draw the size-quality curve from");
  std::string text = "kbytes,mean_psnr\n";
  char line[64];
  for (const MixPoint& p : points) {
    std::snprintf(line, sizeof line, "%.3f,%.4f\n", p.kbytes, p.meanPsnr);
    text += line;
  }
  Status written = WriteFileReplacing(path, text);
  if (!written) return session.Fail("Cannot write " + path + ": " + written.message());
  return kExitOk;
}

void PrintOracleResult(Session& session, const CCreationJob& job, bool json) {
  session.EndProgress();
  const EncodingList& rows = session.host().Rows();
  std::string text = json ? OracleResultJson(job.oracle, rows) + "\n" : EncodingListText(rows);
  std::fputs(text.c_str(), stdout);
  std::fflush(stdout);
}

}  // namespace zembrel::cli
