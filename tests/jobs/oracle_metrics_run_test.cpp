// The oracle run with the metrics: the metrics file beside the oracle file,
// when it is reused and when the movies are measured again, and the choices
// the metrics make possible.

#include <gtest/gtest.h>

#include <filesystem>

#include "avi/file_io.h"
#include "jobs/creation_job.h"
#include "oracle/metrics_file.h"
#include "support/recording_host_support.h"
#include "support/test_support.h"

namespace zembrel {
namespace {

using test::Ffmpeg;
using test::Quote;
using test::ReadFileBytes;
using test::TempDir;

class OracleMetricsRun : public ::testing::Test {
 protected:
  // The order matters: Encode reads the original, so that is written first, and Open needs
  // finished encodes. Quantiser 14 gives the smaller, poorer movie and 3 the larger, better one;
  // the tests rely on that gap in size and quality.
  OracleMetricsRun() {
    Ffmpeg("-f lavfi -i testsrc2=size=64x48:rate=25 -frames:v 60 -c:v rawvideo -pix_fmt bgr24 " +
           Quote(Original()));
    Encode(Low(), 14);
    Encode(Fast(), 3);
    Open(job.oracle.lowMovie, Low());
    Open(job.oracle.fastMovie, Fast());
    Open(job.oracle.originalMovie, Original());
    job.host = &host;
    job.oracleFileName = OracleFile();
    job.oracleValue = 5;
    job.comparisonValue = 0;
    job.SetMode(kModeRunOracle);
  }

  std::string Original() const { return dir.File("original.avi"); }
  std::string Low() const { return dir.File("low.avi"); }
  std::string Fast() const { return dir.File("fast.avi"); }
  std::string OracleFile() const { return dir.File("low_oracle.dat"); }
  std::string MetricsFile() const { return MetricsFileName(OracleFile()); }

  void Encode(const std::string& path, int quantiser) {
    Ffmpeg("-i " + Quote(Original()) + " -c:v msmpeg4 -vtag DIV3 -g 12 -q:v " +
           std::to_string(quantiser) + " " + Quote(path));
  }
  static void Open(CAVIFile& movie, const std::string& path) {
    ASSERT_TRUE(movie.Open(path)) << path;
  }

  // Clearing the host first means that messages and statuses checked afterwards belong to this run
  // alone.
  void Run() {
    host.Clear();
    job.Execute();
    ASSERT_FALSE(job.oracle.failed) << job.oracle.failure;
  }

  // Members are destroyed in reverse order, so the job goes before the host it points to and
  // before the folder holding its files.
  TempDir dir;
  test::RecordingHost host;
  CCreationJob job;
};

TEST_F(OracleMetricsRun, AMeasuringRunKeepsTheMetricsBesideTheOracleFile) {
  Run();
  EXPECT_TRUE(job.oracle.HasMetrics());
  EXPECT_TRUE(FileExists(MetricsFile()));
  // The oracle file takes 32 bytes for each interval even when metrics were measured: they are
  // kept in their own file.
  EXPECT_EQ(ReadFileBytes(OracleFile()).size(), job.oracle.Intervals().size() * 32);
  for (const auto& record : job.oracle.Intervals()) {
    const IntervalMetrics& m = record->metrics;
    // endFrame is exclusive: an interval from 12 to 24 has 12 frames.
    EXPECT_EQ(m.frames, record->endFrame - record->startFrame);
    // The fine quantiser is closer to the original by every measure.
    EXPECT_GT(m.MeanPsnr(false), m.MeanPsnr(true));
    EXPECT_GT(m.MeanSsim(false), m.MeanSsim(true));
    EXPECT_GT(m.low.psnrMin, 20);
    EXPECT_LE(m.low.psnrMin, m.MeanPsnr(true));
  }
  MixTotals totals = job.oracle.ChosenTotals();
  EXPECT_TRUE(totals.metricsKnown);
  EXPECT_LE(totals.minPsnr, totals.meanPsnr);
}

TEST_F(OracleMetricsRun, TheSameMoviesReuseTheMetricsWithoutDecoding) {
  Run();
  std::vector<uint8_t> oracleBytes = ReadFileBytes(OracleFile());
  job.oracleChoices.metric = OracleMetric::kPsnr;
  // Without the original nothing could be measured: a reuse decodes nothing.
  job.oracle.originalMovie.Discard();
  Run();
  EXPECT_TRUE(job.oracle.HasMetrics());
  EXPECT_TRUE(host.messages.empty());
  EXPECT_EQ(ReadFileBytes(OracleFile()), oracleBytes);
}

// The first text picks the damage done in MakeStale; the second is what the message says between
// the file's path and its common ending.
struct StaleCase {
  const char* what;
  const char* message;  // the end of the one message
};

class StaleMetrics : public OracleMetricsRun, public testing::WithParamInterface<StaleCase> {
 protected:
  void MakeStale() {
    std::string what = GetParam().what;
    if (what == "damaged") {
      std::vector<uint8_t> bytes = ReadFileBytes(MetricsFile());
      bytes[bytes.size() / 2] ^= 0x40;
      test::WriteFileBytes(MetricsFile(), bytes);
    } else if (what == "cut short") {
      std::vector<uint8_t> bytes = ReadFileBytes(MetricsFile());
      bytes.resize(bytes.size() - 9);
      test::WriteFileBytes(MetricsFile(), bytes);
    } else if (what == "foreign") {
      test::WriteFileBytes(MetricsFile(), std::vector<uint8_t>(500, 'x'));
    } else {
      std::remove(MetricsFile().c_str());
    }
  }
};

// The second run must measure again, so the original stays open here; the third shows that the
// file was rewritten in usable form.
TEST_P(StaleMetrics, AreMeasuredAgainAfterTellingTheUserOnce) {
  Run();
  std::vector<uint8_t> oracleBytes = ReadFileBytes(OracleFile());
  MakeStale();
  job.oracleChoices.metric = OracleMetric::kSsim;
  Run();
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0], "The metrics file " + MetricsFile() + GetParam().message +
                                  "; the oracle measures the movies again.");
  EXPECT_TRUE(job.oracle.HasMetrics());
  // The oracle file is the oracle's own: it keeps its bytes.
  EXPECT_EQ(ReadFileBytes(OracleFile()), oracleBytes);
  // Measured again and kept: the next run reuses it quietly.
  Run();
  EXPECT_TRUE(host.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, StaleMetrics,
                         testing::Values(StaleCase{"damaged", " is damaged"},
                                         StaleCase{"cut short", " is damaged"},
                                         StaleCase{"foreign", " is damaged"},
                                         StaleCase{"missing", " does not exist"}));

// Movies made again under the same names: the oracle file's values are of the
// old ones, whichever front end runs the oracle and whatever it asks for.
struct RemadeCase {
  const char* what;
  bool metricsKept;  // the metrics file beside the oracle file names the old movies
};

class RemadeMovies : public OracleMetricsRun, public testing::WithParamInterface<RemadeCase> {};

TEST_P(RemadeMovies, AreMeasuredAgainAfterTellingTheUserOnce) {
  Run();
  std::vector<uint8_t> oracleBytes = ReadFileBytes(OracleFile());
  if (!GetParam().metricsKept) std::remove(MetricsFile().c_str());
  CAVIFile& movie =
      std::string(GetParam().what) == "LOW" ? job.oracle.lowMovie : job.oracle.fastMovie;
  std::string path = movie.GetFileName();
  movie.Discard();
  Encode(path, 9);  // the same name, other frames
  Open(movie, path);
  Run();
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0], "The oracle file " + OracleFile() +
                                  " held the values of other movies; the oracle measures the new "
                                  "movies again.");
  EXPECT_NE(ReadFileBytes(OracleFile()), oracleBytes);
  EXPECT_TRUE(FileExists(MetricsFile()));
  // Measured again and kept: the next run, asking for the metrics, reuses both.
  job.oracleChoices.metric = OracleMetric::kPsnr;
  Run();
  EXPECT_TRUE(host.messages.empty());
  EXPECT_TRUE(job.oracle.HasMetrics());
}

INSTANTIATE_TEST_SUITE_P(Cases, RemadeMovies,
                         testing::Values(RemadeCase{"LOW", true}, RemadeCase{"FAST", true},
                                         RemadeCase{"LOW", false}, RemadeCase{"FAST", false}));

// Without a metrics file the oracle file's age is all there is: one written
// after the movies is theirs.
TEST_F(OracleMetricsRun, AnOracleFileNewerThanItsMoviesIsTheirsWithoutMetrics) {
  Run();
  std::remove(MetricsFile().c_str());
  std::vector<uint8_t> oracleBytes = ReadFileBytes(OracleFile());
  job.oracle.originalMovie.Discard();  // nothing could be measured
  Run();
  EXPECT_TRUE(host.messages.empty());
  EXPECT_EQ(ReadFileBytes(OracleFile()), oracleBytes);
}

TEST_F(OracleMetricsRun, TheDefaultRunNeedsNoMetricsFile) {
  Run();
  std::remove(MetricsFile().c_str());
  job.oracle.originalMovie.Discard();
  Run();
  EXPECT_TRUE(host.messages.empty());
  EXPECT_FALSE(job.oracle.HasMetrics());
}

TEST_F(OracleMetricsRun, TheTargetIsReachedWithTheFewestBytes) {
  Run();
  double lowMean = job.oracle.OnlyPoint(true).meanPsnr;
  double fastMean = job.oracle.OnlyPoint(false).meanPsnr;
  ASSERT_LT(lowMean + 1, fastMean);
  job.oracleChoices.target.on = true;
  // Halfway between the two movies the low one alone falls short and the fast one alone
  // overshoots: means of 30 and 40 dB would give a target of 35. The assertion above keeps the two
  // more than 1 dB apart.
  job.oracleChoices.target.meanPsnr = (lowMean + fastMean) / 2;
  Run();
  MixTotals totals = job.oracle.ChosenTotals();
  EXPECT_GE(totals.meanPsnr, job.oracleChoices.target.meanPsnr);
  EXPECT_LT(totals.kbytes, job.oracle.OnlyPoint(false).kbytes);
  EXPECT_TRUE(host.ShowedStatus("Waiting!"));
  bool both = false;
  // One interval with a choice other than 1 is enough to set the flag; it stays false only if
  // every interval has choice 1.
  for (const auto& record : job.oracle.Intervals()) both |= record->choice != 1;
  EXPECT_TRUE(both);

  // Lies 5 dB above what the fast movie reaches by itself, so the run has to report that the
  // target is out of reach.
  job.oracleChoices.target.meanPsnr = fastMean + 5;
  Run();
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_NE(host.messages[0].find("No mix of these movies reaches"), std::string::npos);
  EXPECT_TRUE(host.ShowedStatus("Target quality not reached!"));
}

// The limit lies midway between the sizes of the two movies, so 100 and 300 KB would give 200. The
// first run supplies those sizes. Beating the low movie's mean PSNR shows that some of the room
// was spent on better intervals, whichever metric steered the choice.
TEST_F(OracleMetricsRun, EqualSlopeFitStaysUnderTheLimit) {
  Run();
  double low = job.oracle.OnlyPoint(true).kbytes;
  double fast = job.oracle.OnlyPoint(false).kbytes;
  double limit = (low + fast) / 2;
  for (OracleMetric metric : {OracleMetric::kSad, OracleMetric::kPsnr, OracleMetric::kSsim}) {
    job.oracleChoices.metric = metric;
    job.oracleChoices.fit = OracleFit::kEqualSlope;
    job.sizeLimitOn = true;
    job.maxFinalSize = limit;
    Run();
    EXPECT_LE(job.oracle.FinalSize(), limit) << MetricName(metric);
    EXPECT_GT(job.oracle.ChosenTotals().meanPsnr, job.oracle.OnlyPoint(true).meanPsnr);
    for (const auto& record : job.oracle.Intervals())
      EXPECT_EQ(record->reason, ChoiceReason::kEqualSlope);
  }
}

}  // namespace
}  // namespace zembrel

namespace zembrel {
namespace {

// The metrics file is a cache: a run that cannot write it says so and goes on
// with the values it measured; the next run measures again.
TEST_F(OracleMetricsRun, AMetricsFileThatCannotBeWrittenIsToldAndTheRunGoesOn) {
  // A folder of that name makes the write fail whatever the user's permissions are. It has to
  // exist before the run that tries to write.
  std::filesystem::create_directory(MetricsFile());  // a folder where the file should go
  job.oracleChoices.metric = OracleMetric::kPsnr;
  Run();
  ASSERT_EQ(host.messages.size(), 1u);
  // Only the start is compared, because the reason after the colon comes from the system and
  // varies.
  EXPECT_EQ(host.messages[0].rfind("Could not write the metrics file " + MetricsFile() + ": ", 0),
            0u)
      << host.messages[0];
  EXPECT_TRUE(job.oracle.HasMetrics());
  EXPECT_TRUE(job.GetOutcome().done);
  // The failed write must leave what stood at that path in place.
  EXPECT_TRUE(std::filesystem::is_directory(MetricsFile()));
}

}  // namespace
}  // namespace zembrel
