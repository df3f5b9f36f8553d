/*
 * Runs one job on one background thread, driven by an event, a pause gate and a stop flag. The
 * constructor starts the thread and waits for its kernel id, Start lets it into Run, and each pass
 * of Run waits for wake_, passes the gate, executes the job and resets the event. Priority changes
 * go to the worker and its joined helpers under priorityMutex_, so a helper joining meanwhile gets
 * the current level. Stop releases each of these waits before it joins.
 */
#include "jobs/win_base_thread.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>

namespace zembrel {
namespace {

// Nice offsets from the program's own nice; "Idle" and "Pause" are not nice levels.
const std::map<std::string, int>& NiceOffsets() {
  static const std::map<std::string, int> offsets = {
      {"Highest", -10}, {"High", -5}, {"Normal", 0}, {"Low", 5}, {"Lowest", 10}};
  return offsets;
}

int CurrentThreadId() { return int(syscall(SYS_gettid)); }

thread_local CWinBaseThread* t_worker = nullptr;

bool SetIdle(int threadId, bool idle) {
  // Both policies accept only a static priority of 0, which the empty braces give.
  sched_param param{};
  return sched_setscheduler(threadId, idle ? SCHED_IDLE : SCHED_OTHER, &param) == 0;
}

int ProcessNice() {
  // -1 is a valid nice as well as the error result, so errno is cleared first and decides between
  // them.
  errno = 0;
  int nice = getpriority(PRIO_PROCESS, 0);
  return errno == 0 ? nice : 0;
}

}  // namespace

void ManualResetEvent::Set() {
  std::lock_guard lock(mutex_);
  set_ = true;
  changed_.notify_all();
}

void ManualResetEvent::Reset() {
  std::lock_guard lock(mutex_);
  set_ = false;
  changed_.notify_all();
}

void ManualResetEvent::Wait() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return set_; });
}

void ManualResetEvent::WaitUntilReset() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !set_; });
}

bool ManualResetEvent::IsSet() {
  std::lock_guard lock(mutex_);
  return set_;
}

void PauseGate::Pause() {
  std::lock_guard lock(mutex_);
  paused_ = true;
}

void PauseGate::Resume() {
  std::lock_guard lock(mutex_);
  paused_ = false;
  changed_.notify_all();
}

bool PauseGate::IsPaused() {
  std::lock_guard lock(mutex_);
  return paused_;
}

void PauseGate::PausePoint() {
  std::unique_lock lock(mutex_);
  if (!paused_) return;
  // Counted and announced before blocking, since WaitUntilHolding waits on the same condition
  // variable for this number.
  ++holding_;
  changed_.notify_all();
  changed_.wait(lock, [this] { return !paused_; });
  --holding_;
}

void PauseGate::WaitUntilHolding() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return holding_ > 0; });
}

bool PauseGate::WaitUntilHolding(int count, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return holding_ >= count; });
}

const std::vector<std::string>& ThreadPriorityItems() {
  static const std::vector<std::string> items = {"Highest", "High", "Normal", "Low",
                                                 "Lowest",  "Idle", "Pause"};
  return items;
}

// The thread exists from here on, so that its kernel id is known to the
// priority control, but it waits for Start before it runs anything.
CWinBaseThread::CWinBaseThread() : baseNice_(ProcessNice()), requestedNice_(baseNice_) {
  // Started in the body, not in the initialiser list: members declared after thread_, such as
  // threadId_ and pause_, must be constructed before Body touches them.
  thread_ = std::thread([this] { Body(); });
  std::unique_lock lock(startMutex_);
  startChanged_.wait(lock, [this] { return threadId_ != 0; });
}

CWinBaseThread::~CWinBaseThread() { Stop(); }

void CWinBaseThread::Body() {
  {
    std::unique_lock lock(startMutex_);
    threadId_ = CurrentThreadId();
    startChanged_.notify_all();
    startChanged_.wait(lock, [this] { return started_; });
  }
  t_worker = this;
  Run();
}

CWinBaseThread* CWinBaseThread::Current() { return t_worker; }

void CWinBaseThread::Start() {
  {
    // Sets Normal before the thread is released, so a level chosen before Start does not last.
    std::lock_guard priority(priorityMutex_);
    SetIdlePolicy(false);
    SetNice(0);
  }
  std::lock_guard lock(startMutex_);
  started_ = true;
  startChanged_.notify_all();
}

void CWinBaseThread::Signal() { wake_.Set(); }

// The event is reset only after the job ran: a signal given while the job runs
// is absorbed by that run.
int CWinBaseThread::Run() {
  if (stop_) return 0;
  for (;;) {
    wake_.Wait();
    if (stop_) break;
    // A job signalled while paused begins only when the thread is resumed.
    pause_.PausePoint();
    // Stop opens the gate too, so stop_ is tested again; otherwise a job held here would begin
    // during shutdown.
    if (job_ && !stop_) job_->Execute();
    wake_.Reset();
    // Stop sets stop_ before it sets the event. If the Reset above has just cleared that wake,
    // this test still ends the loop; without it the next Wait would block and the join would never
    // return.
    if (stop_) break;
  }
  return 0;
}

void CWinBaseThread::ApplyPriorityItem(const std::string& item) {
  auto offset = NiceOffsets().find(item);
  {
    std::lock_guard lock(priorityMutex_);
    if (item == "Idle") {
      SetIdlePolicy(true);
    } else if (offset != NiceOffsets().end()) {
      SetIdlePolicy(false);
      SetNice(offset->second);
    }
  }
  // "Pause" leaves nice and policy alone, so the level is unchanged after resuming; choosing
  // another item is what resumes.
  if (item == "Pause") {
    pause_.Pause();
    return;
  }
  if (pause_.IsPaused()) pause_.Resume();
}

// A refused change (no CAP_SYS_NICE) leaves the level as it was, silently.
void CWinBaseThread::SetNice(int offset) {
  // With a base of 12, "Lowest" asks for 22 and gets 19; with a base of 0 it gets 10.
  requestedNice_ = std::clamp(baseNice_ + offset, -20, 19);
  setpriority(PRIO_PROCESS, id_t(threadId_), requestedNice_);
  for (int helper : helpers_) setpriority(PRIO_PROCESS, id_t(helper), requestedNice_);
}

void CWinBaseThread::SetIdlePolicy(bool idle) {
  if (idle == idle_) return;
  // idle_ follows the worker's real policy: after a refusal it keeps its old value, so the next
  // request tries again instead of returning early.
  if (SetIdle(threadId_, idle)) idle_ = idle;
  for (int helper : helpers_) SetIdle(helper, idle);
}

// The policy first: leaving SCHED_IDLE may reset the nice.
void CWinBaseThread::ApplyLevelTo(int threadId) {
  SetIdle(threadId, idle_);
  setpriority(PRIO_PROCESS, id_t(threadId), requestedNice_);
}

void CWinBaseThread::JoinHelper() {
  std::lock_guard lock(priorityMutex_);
  int id = CurrentThreadId();
  // Joining the list and taking the level happen under one lock, so no priority change can fall
  // between them and miss this helper.
  helpers_.push_back(id);
  ApplyLevelTo(id);
}

void CWinBaseThread::LeaveHelper() {
  std::lock_guard lock(priorityMutex_);
  std::erase(helpers_, CurrentThreadId());
}

std::vector<int> CWinBaseThread::HelperThreadIds() {
  std::lock_guard lock(priorityMutex_);
  return helpers_;
}

void CWinBaseThread::Stop() {
  // The flag comes first, so that whatever the thread wakes from, it sees it. A thread that was
  // never started leaves Run at once, and a second call finds nothing to join.
  stop_ = true;
  {
    std::lock_guard lock(startMutex_);
    started_ = true;
    startChanged_.notify_all();
  }
  pause_.Resume();
  wake_.Set();
  if (thread_.joinable()) thread_.join();
}

}  // namespace zembrel
