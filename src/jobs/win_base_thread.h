#pragma once

// The one background thread that runs the creation job. It is created without
// running, waits on a manual-reset event between jobs and runs its job once per
// wake. Its priority follows the window's "Thread Priority:" list; "Pause" is a
// cooperative pause taken at the job's next frame or sample, since Linux has no
// way to suspend one thread.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "jobs/thread_job.h"

namespace zembrel {

// A manual-reset event: stays set until reset; Wait returns at once while set.
class ManualResetEvent {
 public:
  void Set();
  void Reset();
  void Wait();
  // Blocks until the event is not set.
  void WaitUntilReset();
  bool IsSet();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool set_ = false;
};

// Where a running job may be paused: the job calls PausePoint() between frames
// or samples, and it blocks there while the thread is paused.
class PauseGate {
 public:
  void Pause();
  void Resume();
  bool IsPaused();
  void PausePoint();
  // Blocks until some thread is held at PausePoint (tests).
  void WaitUntilHolding();
  // Blocks until `count` threads are held, at most `timeout`; false then (tests).
  bool WaitUntilHolding(int count, std::chrono::milliseconds timeout);

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool paused_ = false;
  int holding_ = 0;
};

// The items of the "Thread Priority:" list, in their order.
const std::vector<std::string>& ThreadPriorityItems();

// Nice levels of the priority items, relative to the nice the program was
// started with: Highest -10, High -5, Normal 0, Low +5, Lowest +10 (clamped to
// -20 .. 19). "Idle" is the SCHED_IDLE policy. Linux refuses a lower nice (and a
// way back from SCHED_IDLE) without CAP_SYS_NICE; the level then stays as it is.
// The threads a job starts to help the worker join it and have its level too,
// also when it changes while they run.
class CWinBaseThread {
 public:
  CWinBaseThread();
  // Stops the thread (Stop): a std::thread cannot be left to end with the process.
  virtual ~CWinBaseThread();
  CWinBaseThread(const CWinBaseThread&) = delete;
  CWinBaseThread& operator=(const CWinBaseThread&) = delete;

  void SetJob(CThreadJob* job) { job_ = job; }
  CThreadJob* GetJob() const { return job_; }

  // Starts the thread at normal priority; before this, signals only wait.
  void Start();
  // Makes the thread run its job once.
  void Signal();
  // Blocks until the thread has no signalled run left: it waits for its event
  // again. The job ends its run (EndBusy) before the thread resets the event,
  // so a caller that signals again right after a run waits here first, or its
  // signal may be absorbed by the run that just ended. Only on a started thread.
  void WaitUntilIdle() { wake_.WaitUntilReset(); }

  // Acts on the item chosen in the "Thread Priority:" list (compared exactly).
  void ApplyPriorityItem(const std::string& item);
  bool IsPaused() { return pause_.IsPaused(); }
  // The nice level the thread asked for last; SCHED_IDLE for "Idle".
  int RequestedNice() const { return requestedNice_; }
  bool IsIdlePolicy() const { return idle_; }
  // The nice of "Normal": the program's own when the thread was made.
  int BaseNice() const { return baseNice_; }
  // The worker's kernel thread id (for getpriority / sched_getscheduler).
  int KernelThreadId() const { return threadId_; }

  // The gate the job calls between frames and samples.
  PauseGate& GetPauseGate() { return pause_; }

  // Called on a thread the job has started, as it starts and as it ends: in
  // between, the thread has the worker's priority.
  void JoinHelper();
  void LeaveHelper();
  // Kernel thread ids of the helpers that have joined (tests).
  std::vector<int> HelperThreadIds();
  // The worker whose job runs on the calling thread; none on other threads.
  static CWinBaseThread* Current();

  // Ends the thread's loop and joins it (the program's end; tests). A job that
  // is running finishes first; a paused one is released.
  void Stop();

 private:
  void Body();
  int Run();
  // Under priorityMutex_.
  void SetNice(int offset);
  void SetIdlePolicy(bool idle);
  void ApplyLevelTo(int threadId);

  std::atomic<bool> stop_{false};
  ManualResetEvent wake_;
  CThreadJob* job_ = nullptr;

  std::mutex startMutex_;
  std::condition_variable startChanged_;
  bool started_ = false;
  std::thread thread_;
  int threadId_ = 0;  // kernel thread id, for setpriority
  PauseGate pause_;
  std::mutex priorityMutex_;
  std::vector<int> helpers_;
  int baseNice_ = 0;
  int requestedNice_ = 0;
  bool idle_ = false;
};

}  // namespace zembrel
