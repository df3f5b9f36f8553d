// A writer told to stop gives up completing its file at the next chunk: the
// old file of that name stays, and nothing is left beside it.

#include <gtest/gtest.h>

#include <filesystem>

#include "avi/fourcc.h"
#include "avi/writer.h"
#include "support/test_support.h"

namespace zembrel {
namespace {

TEST(WriterStopTest, AStoppedCloseLeavesTheOldFileAndNothingElse) {
  test::TempDir dir;
  std::string path = dir.File("out.avi");
  const std::vector<uint8_t> old = {'o', 'l', 'd'};
  test::WriteFileBytes(path, old);
  for (bool stopped : {true, false}) {
    SCOPED_TRACE(stopped ? "stopped" : "not stopped");
    auto writer = AviWriter::Create(path);
    ASSERT_TRUE(writer.ok());
    AviStreamInfo info;
    info.fccType = fourcc::kVids;
    info.scale = 1;
    info.rate = 25;
    int stream = (*writer)->AddStream(info);
    std::vector<uint8_t> frame(100, 7);
    for (int i = 0; i < 10; ++i) ASSERT_TRUE((*writer)->AppendChunk(stream, frame, true).ok());
    std::atomic<bool> stop{stopped};
    (*writer)->SetStopFlag(&stop);
    Status closed = (*writer)->Close();
    EXPECT_EQ(closed.ok(), !stopped) << closed.message();
    if (stopped) {
      EXPECT_NE(closed.message().find("was stopped"), std::string::npos) << closed.message();
      EXPECT_EQ(test::ReadFileBytes(path), old);
    } else {
      EXPECT_GT(std::filesystem::file_size(path), 1000u);
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
  }
}

}  // namespace
}  // namespace zembrel
