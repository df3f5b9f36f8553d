// Mode 7 of the creation job: the oracle's stages in order, and how a run ends.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <filesystem>

#include "jobs/creation_job.h"
#include "jobs/win_base_thread.h"
#include "support/oracle_support.h"
#include "support/recording_host_support.h"
#include "support/test_support.h"

namespace zembrel {
namespace {

using test::TempDir;

// 8x4 pictures at 24 bits, every byte of frame i = base + i, keys every 12.
void WriteMovie(const std::string& path, int frames, int base, int keysEvery = 12) {
  std::vector<std::vector<uint8_t>> pictures;
  std::vector<bool> keys;
  for (int i = 0; i < frames; ++i) {
    // With at most 120 frames and a base of at most 13, the value never passes 13 + 119 = 132, so
    // no byte wraps round. The gap between two movies is therefore the same in every byte of every
    // frame.
    pictures.emplace_back(8 * 4 * 3, uint8_t(base + i));
    keys.push_back(i % keysEvery == 0);
  }
  test::WriteUncompressedAvi(path, 8, 4, 24, pictures, keys);
}

// A job ready to run over three movies of 30 frames. Keys at 0, 12 and 24 cut them into the
// intervals 0-12, 12-24 and 24-30, which is where the 3 in the status texts and the 3 * 32 = 96
// bytes of the oracle file come from.
class OracleRun : public ::testing::Test {
 protected:
  OracleRun() {
    WriteMovie(dir.File("low.avi"), 30, 11);
    WriteMovie(dir.File("fast.avi"), 30, 13);
    WriteMovie(dir.File("original.avi"), 30, 10);
    EXPECT_TRUE(job.oracle.lowMovie.Open(dir.File("low.avi")));
    EXPECT_TRUE(job.oracle.fastMovie.Open(dir.File("fast.avi")));
    EXPECT_TRUE(job.oracle.originalMovie.Open(dir.File("original.avi")));
    job.host = &host;
    job.oracleFileName = dir.File("low_oracle.dat");
    job.SetMode(kModeRunOracle);
  }

  // The rows as one line, such as "Fast Encoding 0-30". Three intervals that all take the same
  // movie are expected to come out as one row, so the text also shows that neighbours were joined.
  std::string Rows() {
    std::string text;
    EncodingList& list = host.List();
    for (int r = 0; r < list.RowCount(); ++r)
      text += (text.empty() ? "" : ", ") + list.Cell(r, kColumnEncoding) + " " +
              std::to_string(ParseFrameText(list.Cell(r, kColumnStartFrame))) + "-" +
              std::to_string(ParseFrameText(list.Cell(r, kColumnEndFrame)));
    return text;
  }

  TempDir dir;
  test::RecordingHost host;
  CCreationJob job;
};

TEST_F(OracleRun, MeasuresReplacesTheRowsAndEndsIdle) {
  // LOW is 96 per frame from the original, FAST 288: a bias of -70 % takes FAST.
  job.oracleValue = -70;
  job.comparisonValue = 0;
  // Set to false first, so that finding it true afterwards shows the run itself turned it back on.
  job.reenable = false;
  // A row left from before; Rows() must no longer contain it after the run.
  host.List().Insert({"0", "5", "", "Low Encoding", "", ""});
  job.Execute();
  EXPECT_EQ(Rows(), "Fast Encoding 0-30");
  EXPECT_EQ(job.oracle.oracleValue, -70);
  EXPECT_EQ(host.Last("status"), "Waiting!");
  EXPECT_TRUE(job.reenable);
  EXPECT_EQ(host.endBusyCalls, 1);
  EXPECT_TRUE(job.GetOutcome().done);
  EXPECT_TRUE(host.messages.empty());
  // The count over 3 intervals belongs to a run that finds its oracle file; this one had to
  // measure. The next test sees the text on a second run.
  EXPECT_FALSE(host.ShowedStatus("Asking Oracle for intervall 1 of 3 ...   "));
  EXPECT_EQ(std::filesystem::file_size(job.oracleFileName), 96u);
}

TEST_F(OracleRun, AnExistingFileIsAskedWithoutMeasuring) {
  job.Execute();
  // Without the original nothing can be measured, so the second run can only succeed from the file
  // the first one wrote. The host is cleared too, or the first run's texts would count.
  job.oracle.originalMovie.Discard();
  host.Clear();
  // A new bias on the same file still changes the rows: the file is judged again with the current
  // settings.
  job.oracleValue = -70;
  job.Execute();
  EXPECT_TRUE(job.GetOutcome().done);
  EXPECT_TRUE(host.ShowedStatus("Asking Oracle for intervall 3 of 3 ...   "));
  EXPECT_FALSE(host.ShowedStatus("Asking Oracle for intervall 29 of 30 ...   "));
  EXPECT_EQ(Rows(), "Fast Encoding 0-30");
  EXPECT_EQ(host.Last("status"), "Waiting!");
}

TEST_F(OracleRun, TheSizeLimitAppliesToOneRunOnly) {
  job.sizeLimitOn = true;
  // No mix fits into 0, so the run has to go down to the smallest size it can reach and say so.
  job.maxFinalSize = 0;
  job.Execute();
  EXPECT_TRUE(host.ShowedStatus("Optimizing..."));
  EXPECT_EQ(host.Last("status"), "Reached minimal size!");
  // The run switches the limit off itself. The second run sets nothing anew and must not optimise,
  // though maxFinalSize is still 0.
  EXPECT_FALSE(job.sizeLimitOn);
  host.Clear();
  job.Execute();
  EXPECT_FALSE(host.ShowedStatus("Optimizing..."));
  EXPECT_EQ(host.Last("status"), "Waiting!");
}

TEST_F(OracleRun, AFailedRunEndsWithoutFurtherStages) {
  job.oracle.originalMovie.Discard();
  // With the limit on, a run that went on after the failure would show "Optimizing...".
  job.sizeLimitOn = true;
  job.Execute();
  EXPECT_EQ(host.List().RowCount(), 0);
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_FALSE(job.GetOutcome().done);
  EXPECT_EQ(job.GetOutcome().failure, host.messages[0]);
  EXPECT_FALSE(host.ShowedStatus("Waiting!"));
  EXPECT_FALSE(host.ShowedStatus("Optimizing..."));
  EXPECT_FALSE(job.sizeLimitOn);
  EXPECT_EQ(host.endBusyCalls, 1);
  // A file left behind would be taken by the next run as an existing one and asked instead of
  // measured.
  EXPECT_FALSE(std::filesystem::exists(job.oracleFileName));
}

// The threads that measure run at the worker's priority, follow it when it
// changes during the run, and hold with it at Pause.
TEST_F(OracleRun, MeasuringThreadsFollowTheWorker) {
  // Thirty intervals: the measuring threads are still at work at the first frame.
  WriteMovie(dir.File("low120.avi"), 120, 11, 4);
  // Keys every 4 frames make 120 / 4 = 30 intervals, hence the 30 * 32 bytes at the end.
  WriteMovie(dir.File("fast120.avi"), 120, 13, 4);
  WriteMovie(dir.File("original120.avi"), 120, 10, 4);
  ASSERT_TRUE(job.oracle.lowMovie.Open(dir.File("low120.avi")));
  ASSERT_TRUE(job.oracle.fastMovie.Open(dir.File("fast120.avi")));
  ASSERT_TRUE(job.oracle.originalMovie.Open(dir.File("original120.avi")));
  job.threadCount = 2;
  CWinBaseThread thread;
  thread.SetJob(&job);
  job.pauseGate = &thread.GetPauseGate();
  std::vector<int> helpers;
  std::vector<int> nices;
  std::atomic<bool> asked{false};
  host.onStatus = [&](const std::string& text) {
    // The exchange lets only the first "Asking" text through. Later ones must not get past it, or
    // they would pause the thread again after "Normal" and the wait for idle would not end.
    if (text.rfind("Asking", 0) != 0 || asked.exchange(true)) return;
    thread.ApplyPriorityItem("Lowest");
    helpers = thread.HelperThreadIds();
    // On Linux a nice value belongs to a thread, so getpriority accepts a thread id here. It is
    // read inside the callback, while the helpers still exist.
    for (int id : helpers) nices.push_back(getpriority(PRIO_PROCESS, id_t(id)));
    thread.ApplyPriorityItem("Pause");
  };
  thread.Start();
  thread.Signal();
  // Waits until the worker really holds; only then does the count of 0 below show a run stopped
  // midway and not one that has yet to start.
  thread.GetPauseGate().WaitUntilHolding();
  EXPECT_EQ(host.endBusyCalls, 0);
  thread.ApplyPriorityItem("Normal");
  thread.WaitUntilIdle();
  thread.Stop();
  EXPECT_TRUE(job.GetOutcome().done);
  EXPECT_EQ(host.endBusyCalls, 1);
  EXPECT_FALSE(helpers.empty());
  EXPECT_LE(helpers.size(), 2u);
  // 19 is the highest nice value Linux has: a base of 0 gives 10, a base of 12 gives 19 and not
  // 22.
  for (int nice : nices) EXPECT_EQ(nice, std::min(thread.BaseNice() + 10, 19));
  EXPECT_TRUE(thread.HelperThreadIds().empty());
  EXPECT_EQ(std::filesystem::file_size(job.oracleFileName), 30u * 32);
}

}  // namespace
}  // namespace zembrel
