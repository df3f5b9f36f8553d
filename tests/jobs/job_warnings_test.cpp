// A run's warnings come in one message at its end, not one box after another
// with the run waiting behind each.

#include <gtest/gtest.h>

#include "jobs/creation_job.h"
#include "support/recording_host_support.h"
#include "support/test_support.h"

namespace zembrel {
namespace {

const char kSyncWarning[] =
    "Synchronization Warning: Audio Stream is longer than the Video Stream.\r\n\r\n"
    "Solution: Not supported yet.";

TEST(JobWarningsTest, AMergesWarningsComeInOneMessageAtItsEnd) {
  test::TempDir dir;
  // 10 frames of video, 800 ms of audio: each file warns of its long audio.
  std::string clip = dir.File("long_audio.avi");
  test::Ffmpeg(
      "-f lavfi -i testsrc2=size=64x48:rate=25,trim=end_frame=10 -f lavfi -i "
      "sine=frequency=440:sample_rate=8000:duration=0.8 -c:v msmpeg4 -vtag DIV3 "
      "-c:a pcm_s16le " +
      test::Quote(clip));
  test::RecordingHost host;
  bool boxBeforeTheEnd = false;
  host.onStatus = [&](const std::string&) { boxBeforeTheEnd |= !host.messages.empty(); };
  CCreationJob job;
  job.host = &host;
  job.SetMode(kModeMerge);
  for (int i = 0; i < 3; ++i) job.AddMergeSource(clip);
  job.CreateMergeOutput(dir.File("merged.avi"));
  job.Execute();

  EXPECT_TRUE(job.GetOutcome().done) << job.GetOutcome().failure;
  EXPECT_EQ(job.GetOutcome().warnings, std::vector<std::string>(3, kSyncWarning));
  EXPECT_EQ(host.messages, std::vector<std::string>{std::string(kSyncWarning) + "\r\n(3 times)"});
  EXPECT_FALSE(boxBeforeTheEnd) << "the run waited behind a box";
  EXPECT_EQ(host.Last("status"), "Writing Sucessfull!");
}

}  // namespace
}  // namespace zembrel
