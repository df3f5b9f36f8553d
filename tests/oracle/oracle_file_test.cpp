// The oracle file takes its name only when it is complete: until Close an
// old file stays as it was, and a run that fails, is dropped or is killed
// leaves it so, with nothing beside it. FIFOs are never waited for.

#include "oracle/oracle_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "avi/file_io_temporary.h"
#include "support/oracle_support.h"
#include "support/test_support.h"

namespace zembrel {
namespace {

const std::vector<uint8_t> kOld = {'o', 'l', 'd'};

std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    names.push_back(e.path().filename().string());
  }
  return names;
}

class OracleFileTest : public ::testing::Test {
 protected:
  ~OracleFileTest() override { SetUnnamedTemporaryFiles(true); }
  test::TempDir dir;
  std::string name = dir.File("movie_oracle.dat");
};

// A file being written that is opened or created over is dropped, not
// completed: its name keeps what it had.
TEST_F(OracleFileTest, AFileBeingWrittenThatIsPutAsideKeepsTheOldOne) {
  for (bool create : {true, false}) {
    SCOPED_TRACE(create ? "create" : "open");
    test::WriteFileBytes(name, kOld);
    OracleFile file;
    ASSERT_TRUE(file.Create(name));
    ASSERT_TRUE(file.WriteValue(3));
    std::string other = dir.File("other_oracle.dat");
    test::WriteFileBytes(other, kOld);
    if (create) {
      ASSERT_TRUE(file.Create(other));
    } else {
      ASSERT_TRUE(file.OpenForReading(other));
    }
    EXPECT_EQ(test::ReadFileBytes(name), kOld);
    file.Discard();
  }
}

TEST_F(OracleFileTest, TakesItsNameOnlyWhenClosed) {
  for (bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed" : "named");
    SetUnnamedTemporaryFiles(unnamed);
    test::WriteFileBytes(name, kOld);
    OracleFile file;
    ASSERT_TRUE(file.Create(name));
    for (double v : {1.5, -2.0, 1e300}) ASSERT_TRUE(file.WriteValue(v));
    ASSERT_TRUE(file.Flush());
    EXPECT_EQ(test::ReadFileBytes(name), kOld);
    ASSERT_TRUE(file.Close());
    EXPECT_EQ(test::ReadFileBytes(name), test::DoublesToBytes({1.5, -2.0, 1e300}));
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"movie_oracle.dat"});

    test::WriteFileBytes(name, kOld);
    ASSERT_TRUE(file.Create(name));
    ASSERT_TRUE(file.WriteValue(3));
    file.Discard();
    EXPECT_EQ(test::ReadFileBytes(name), kOld);
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"movie_oracle.dat"});
  }
}

// A measuring run killed by any signal that ends a program; a named
// temporary file cannot be removed by SIGKILL, so that is for unnamed ones.
TEST_F(OracleFileTest, AKilledWriteLeavesTheOldFile) {
  const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGKILL};
  for (bool unnamed : {true, false}) {
    for (int signal : signals) {
      if (signal == SIGKILL && !unnamed) continue;
      SCOPED_TRACE(std::string(unnamed ? "unnamed " : "named ") + strsignal(signal));
      test::WriteFileBytes(name, kOld);
      int ready[2];
      ASSERT_EQ(pipe(ready), 0);
      pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        SetUnnamedTemporaryFiles(unnamed);
        OracleFile file;
        if (!file.Create(name)) _exit(2);
        for (int i = 0; i < 1000; ++i) (void)file.WriteValue(i);
        if (!file.Flush() || write(ready[1], "x", 1) != 1) _exit(3);
        for (;;) pause();
      }
      close(ready[1]);
      char byte = 0;
      ASSERT_EQ(read(ready[0], &byte, 1), 1);
      close(ready[0]);
      kill(child, signal);
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFSIGNALED(status));
      EXPECT_EQ(test::ReadFileBytes(name), kOld);
      EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"movie_oracle.dat"});
    }
  }
}

// A file size limit stands in for a full disk, in a child so that it binds
// nothing else: the write or the close fails, and the old file stays.
TEST_F(OracleFileTest, AFullDiskFailsAndKeepsTheOldFile) {
  test::WriteFileBytes(name, kOld);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    rlimit limit{4096, RLIM_INFINITY};
    setrlimit(RLIMIT_FSIZE, &limit);
    OracleFile file;
    if (!file.Create(name)) _exit(2);
    bool failed = false;
    for (int i = 0; i < 10000 && !failed; ++i) failed = !file.WriteValue(i) || !file.Flush();
    if (!failed && file.Close()) _exit(3);
    if (failed) file.Discard();
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(test::ReadFileBytes(name), kOld);
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"movie_oracle.dat"});
}

// Opening a FIFO for reading would wait for a writer; for writing, for a reader.
TEST_F(OracleFileTest, AFifoIsNotWaitedFor) {
  std::string fifo = dir.File("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  OracleFile file;
  EXPECT_FALSE(file.OpenForReading(fifo));
  Status created = file.Create(fifo);
  EXPECT_FALSE(created.ok());
  EXPECT_EQ(created.message(), std::strerror(ENXIO));
  struct stat st;
  ASSERT_EQ(stat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "never replaced";
}

}  // namespace
}  // namespace zembrel
