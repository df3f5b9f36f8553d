#pragma once

// A job thread policy for tests: it counts the threads that enter and leave
// and the pause points they pass, and can hold every caller at its pause
// point. Header only: it needs the oracle library, which not every test links.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "oracle/job_threads.h"

namespace zembrel::test {

class CountingThreads : public JobThreadPolicy {
 public:
  void Enter() override {
    std::lock_guard lock(mutex_);
    ++entered_;
    entrants_.insert(std::this_thread::get_id());
  }
  void Leave() override {
    std::lock_guard lock(mutex_);
    ++left_;
    changed_.notify_all();
  }
  void PausePoint() override {
    std::unique_lock lock(mutex_);
    if (paused_) {
      ++holding_;
      changed_.notify_all();
      changed_.wait(lock, [this] { return !paused_; });
      --holding_;
    }
    ++passes_;
    callers_.insert(std::this_thread::get_id());
  }

  void Pause() {
    std::lock_guard lock(mutex_);
    paused_ = true;
  }
  void Resume() {
    std::lock_guard lock(mutex_);
    paused_ = false;
    changed_.notify_all();
  }
  // Waits until every thread that has entered and not left, and `others`
  // threads besides, are held at their pause point; false after 10 s.
  bool WaitUntilAllHold(int others) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10),
                             [&] { return holding_ == entered_ - left_ + others; });
  }
  // Waits until `count` threads are held at their pause point, however slowly
  // they start (a sanitizer slows them down); false after 10 s.
  bool WaitUntilHolding(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return holding_ >= count; });
  }

  int Entered() {
    std::lock_guard lock(mutex_);
    return entered_;
  }
  int Left() {
    std::lock_guard lock(mutex_);
    return left_;
  }
  int Passes() {
    std::lock_guard lock(mutex_);
    return passes_;
  }
  int Holding() {
    std::lock_guard lock(mutex_);
    return holding_;
  }
  // Threads that passed a pause point without having entered (the caller's).
  size_t CallersThatDidNotEnter() {
    std::lock_guard lock(mutex_);
    size_t count = 0;
    for (const std::thread::id& id : callers_) count += entrants_.count(id) == 0;
    return count;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int entered_ = 0;
  int left_ = 0;
  int passes_ = 0;
  int holding_ = 0;
  bool paused_ = false;
  std::set<std::thread::id> entrants_;
  std::set<std::thread::id> callers_;
};

}  // namespace zembrel::test
