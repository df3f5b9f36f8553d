/*
 * Checks how a worker thread turns signals into runs of its job, and how priority items change,
 * pause and resume it. The tests drive it from outside with two jobs that they can hold at a known
 * point, so that a signal or a priority item arrives before, during or after a run by construction
 * and not by timing. Signals and items go in through the thread; the jobs report back through
 * counters guarded by a mutex and a condition variable. Priorities are read back from the kernel
 * by thread id, for the worker and for the helper threads its job starts. A job is set before the
 * thread starts and has to outlive it.
 */
#include "jobs/win_base_thread.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "oracle/job_threads.h"

namespace zembrel {
namespace {

// Counts its runs; when `gate` is set it holds at `release` first and then
// passes the gate, as a job does between frames.
class CountingJob : public CThreadJob {
 public:
  void Execute() override {
    std::unique_lock lock(mutex_);
    ++started_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return !hold_; });
    // The gate can hold for a long time, and a test calls Runs() meanwhile; keeping the mutex here
    // would block that call and the test with it.
    lock.unlock();
    if (gate) gate->PausePoint();
    lock.lock();
    // Counted after the pause point, so a job held at the gate still shows 0 runs.
    ++runs_;
    changed_.notify_all();
  }

  // Returns at once if the count is already reached. There is no timeout: a run that does not come
  // leaves the test waiting.
  void WaitForRuns(int count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return runs_ >= count; });
  }
  void WaitForStarts(int count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return started_ >= count; });
  }
  void Hold(bool hold) {
    std::lock_guard lock(mutex_);
    hold_ = hold;
    changed_.notify_all();
  }
  int Runs() {
    std::lock_guard lock(mutex_);
    return runs_;
  }

  // Read by Execute without the mutex, so it has to be set before the thread starts.
  PauseGate* gate = nullptr;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int started_ = 0;
  int runs_ = 0;
  bool hold_ = false;
};

class WorkerThread : public ::testing::Test {
 protected:
  void SetUp() override { thread.SetJob(&job); }

  // Declared before the thread and so destroyed after it; several tests end without calling Stop
  // and leave the worker to the thread's destructor.
  CountingJob job;
  CWinBaseThread thread;
};

TEST_F(WorkerThread, ASignalBeforeStartRunsTheJobOnceAfterIt) {
  thread.Signal();
  EXPECT_EQ(job.Runs(), 0);
  thread.Start();
  job.WaitForRuns(1);
  // Stopping before the count is read makes it final: a surplus run would have been counted by
  // then.
  thread.Stop();
  EXPECT_EQ(job.Runs(), 1);
}

// The event is reset after the run, so both signals are absorbed by one run.
TEST_F(WorkerThread, TwoSignalsBeforeTheWakeRunTheJobOnce) {
  thread.Signal();
  thread.Signal();
  thread.Start();
  job.WaitForRuns(1);
  thread.Stop();
  EXPECT_EQ(job.Runs(), 1);
}

TEST_F(WorkerThread, ASignalWhileTheJobRunsIsAbsorbedByThatRun) {
  job.Hold(true);
  thread.Start();
  thread.Signal();
  // Ensures that the second signal falls inside the run. Without this wait both could arrive
  // before the wake, which is the case tested above.
  job.WaitForStarts(1);
  thread.Signal();
  job.Hold(false);
  job.WaitForRuns(1);
  thread.Stop();
  EXPECT_EQ(job.Runs(), 1);
}

TEST_F(WorkerThread, EachSignalAfterARunRunsAgain) {
  thread.Start();
  for (int run = 1; run <= 3; ++run) {
    thread.Signal();
    job.WaitForRuns(run);
    // The count rises before Execute returns, and the event is reset only after that. A signal
    // sent in between would be absorbed, and the next WaitForRuns would wait forever.
    thread.WaitUntilIdle();
  }
  thread.Stop();
  EXPECT_EQ(job.Runs(), 3);
}

TEST_F(WorkerThread, PauseTwiceThenNormalResumes) {
  thread.Start();
  thread.ApplyPriorityItem("Pause");
  // Pauses do not add up: a single "Normal" ends both.
  thread.ApplyPriorityItem("Pause");
  EXPECT_TRUE(thread.IsPaused());
  // A job signalled while paused begins only when resumed.
  thread.Signal();
  // Without this wait, 0 runs could just mean that the worker had not woken yet.
  thread.GetPauseGate().WaitUntilHolding();
  EXPECT_EQ(job.Runs(), 0);
  thread.ApplyPriorityItem("Normal");
  EXPECT_FALSE(thread.IsPaused());
  job.WaitForRuns(1);
}

TEST_F(WorkerThread, IdleWhilePausedSetsIdleAndResumes) {
  thread.Start();
  thread.ApplyPriorityItem("Pause");
  thread.Signal();
  thread.GetPauseGate().WaitUntilHolding();
  thread.ApplyPriorityItem("Idle");
  job.WaitForRuns(1);
  EXPECT_FALSE(thread.IsPaused());
  EXPECT_TRUE(thread.IsIdlePolicy());
  EXPECT_EQ(sched_getscheduler(thread.KernelThreadId()), SCHED_IDLE);
}

TEST_F(WorkerThread, ARunningJobPausesAtItsNextPausePoint) {
  job.gate = &thread.GetPauseGate();
  job.Hold(true);
  thread.Start();
  thread.Signal();
  job.WaitForStarts(1);
  // The job is held inside Execute, ahead of its pause point, so the pause is in force before the
  // job gets there.
  thread.ApplyPriorityItem("Pause");
  job.Hold(false);
  thread.GetPauseGate().WaitUntilHolding();
  EXPECT_EQ(job.Runs(), 0);
  thread.ApplyPriorityItem("High");
  job.WaitForRuns(1);
}

TEST_F(WorkerThread, AnUnknownItemOnlyResumes) {
  thread.Start();
  thread.ApplyPriorityItem("Low");
  int nice = thread.RequestedNice();
  thread.ApplyPriorityItem("Pause");
  // Item names are matched by case. Had this one been taken as "Normal", the requested nice would
  // have gone from base + 5 back to base.
  thread.ApplyPriorityItem("normal");
  EXPECT_FALSE(thread.IsPaused());
  EXPECT_EQ(thread.RequestedNice(), nice);
}

TEST_F(WorkerThread, StopReleasesAPausedJob) {
  job.gate = &thread.GetPauseGate();
  job.Hold(true);
  thread.Start();
  thread.Signal();
  job.WaitForStarts(1);
  thread.ApplyPriorityItem("Pause");
  job.Hold(false);
  thread.GetPauseGate().WaitUntilHolding();
  thread.Stop();
  // The released job finishes its run; Stop does not cut it off at the gate.
  EXPECT_EQ(job.Runs(), 1);
}

TEST(ThreadPriority, ItemsInTheirOrder) {
  EXPECT_EQ(ThreadPriorityItems(), (std::vector<std::string>{"Highest", "High", "Normal", "Low",
                                                             "Lowest", "Idle", "Pause"}));
}

int NiceOf(int threadId) {
  // A nice of -1 is a valid result of getpriority, so only errno, cleared beforehand, tells it
  // from a failure.
  errno = 0;
  int nice = getpriority(PRIO_PROCESS, id_t(threadId));
  EXPECT_EQ(errno, 0);
  return nice;
}

// A lower priority is always granted; a higher one only with CAP_SYS_NICE,
// and a refused one leaves the thread's nice as it was.
TEST(ThreadPriority, ItemsSetTheWorkersNice) {
  struct Case {
    const char* item;
    int offset;
  };
  CWinBaseThread thread;
  thread.Start();
  int base = thread.BaseNice();
  EXPECT_EQ(NiceOf(thread.KernelThreadId()), base);
  for (const Case& c : std::vector<Case>{{"Low", 5},
                                         {"Lowest", 10},
                                         {"Normal", 0},
                                         {"High", -5},
                                         {"Highest", -10},
                                         {"Lowest", 10}}) {
    int before = NiceOf(thread.KernelThreadId());
    thread.ApplyPriorityItem(c.item);
    // Linux nice values run from -20 to 19, so with a base of 15 "Lowest" asks for 19 and not 25.
    int wanted = std::clamp(base + c.offset, -20, 19);
    int after = NiceOf(thread.KernelThreadId());
    EXPECT_EQ(thread.RequestedNice(), wanted) << c.item;
    // With a base of 0, "Lowest" takes the thread to 10; "Normal" then wants 0, which is a raise,
    // and may end at 0 or stay at 10. RequestedNice gives 0 in both cases.
    if (wanted >= before) {
      EXPECT_EQ(after, wanted) << c.item;
    } else {
      EXPECT_TRUE(after == wanted || after == before) << c.item << " gave " << after;
    }
  }
  EXPECT_EQ(sched_getscheduler(thread.KernelThreadId()), SCHED_OTHER);
}

// Starts helper threads from its run on the worker, as the oracle and the
// compression do, and keeps them until told to end; more can be started on
// request while it runs.
class HelperStartingJob : public CThreadJob, public JobThreadPolicy {
 public:
  void Execute() override {
    // Stored before the first helper starts, because Enter and Leave use it from the helper
    // threads without the mutex.
    worker_ = CWinBaseThread::Current();
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return wanted_ > started_ || done_; });
      // Ending wins over helpers that are requested but not yet started.
      if (done_) break;
      ++started_;
      helpers_.push_back(StartJobThread(this, [this] {
        std::unique_lock helperLock(mutex_);
        ++running_;
        changed_.notify_all();
        changed_.wait(helperLock, [this] { return done_; });
      }));
    }
    // The helpers need the mutex to return from their wait, so joining them with it held would
    // deadlock.
    lock.unlock();
    for (std::thread& helper : helpers_) helper.join();
    helpers_.clear();
  }
  void Enter() override { worker_->JoinHelper(); }
  void Leave() override { worker_->LeaveHelper(); }
  void PausePoint() override {}

  void StartHelpers(int count) {
    std::unique_lock lock(mutex_);
    // Requests add up and running_ does not fall, so after 3 and then 1 more the wait ends at 4,
    // with the earlier helpers still at work.
    wanted_ += count;
    changed_.notify_all();
    changed_.wait(lock, [&] { return running_ == wanted_; });
  }
  void End() {
    std::lock_guard lock(mutex_);
    done_ = true;
    changed_.notify_all();
  }

 private:
  CWinBaseThread* worker_ = nullptr;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::thread> helpers_;
  int wanted_ = 0;
  int started_ = 0;
  int running_ = 0;
  bool done_ = false;
};

// Every helper has the worker's priority while it runs, also after the
// priority changes and when it starts after a change; it leaves as it ends.
TEST(ThreadPriority, HelpersOfTheJobFollowTheWorker) {
  HelperStartingJob job;
  CWinBaseThread thread;
  thread.SetJob(&job);
  thread.Start();
  thread.Signal();
  job.StartHelpers(3);
  ASSERT_EQ(thread.HelperThreadIds().size(), 3u);
  int base = thread.BaseNice();
  for (int id : thread.HelperThreadIds()) EXPECT_EQ(NiceOf(id), base);

  thread.ApplyPriorityItem("Lowest");
  // Started after the change: the loop below covers three helpers that were moved to the new
  // priority and one that began with it.
  job.StartHelpers(1);
  std::vector<int> helpers = thread.HelperThreadIds();
  ASSERT_EQ(helpers.size(), 4u);
  for (int id : helpers) EXPECT_EQ(NiceOf(id), std::min(base + 10, 19)) << id;

  thread.ApplyPriorityItem("Idle");
  job.StartHelpers(1);
  for (int id : thread.HelperThreadIds()) EXPECT_EQ(sched_getscheduler(id), SCHED_IDLE) << id;
  // Back from idle where Linux allows it; a helper is where the worker is.
  thread.ApplyPriorityItem("Lowest");
  int policy = sched_getscheduler(thread.KernelThreadId());
  for (int id : thread.HelperThreadIds()) EXPECT_EQ(sched_getscheduler(id), policy) << id;

  // Execute returns only after End, so waiting for idle before it would not finish.
  job.End();
  thread.WaitUntilIdle();
  EXPECT_TRUE(thread.HelperThreadIds().empty());
  thread.Stop();
}

}  // namespace
}  // namespace zembrel
