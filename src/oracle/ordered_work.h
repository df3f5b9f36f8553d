#pragma once

// Units of work done on several threads of a job and handed back in order:
// each thread takes the next unit nobody has taken, and the caller takes the
// results one by one in unit order. No thread takes a unit more than `window`
// units ahead of the one the caller waits for, so the results held at any time
// are bounded by the window, not by the number of units.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "oracle/job_threads.h"

namespace zembrel {

template <typename Result>
class OrderedWork {
 public:
  // Does unit `unit` on the thread numbered `thread` (0 .. threads - 1), so
  // that each thread can keep state of its own; returns early once `stop` is set.
  using Work = std::function<Result(size_t unit, size_t thread, const std::atomic<bool>& stop)>;

  OrderedWork(size_t units, Work work) : units_(units), work_(std::move(work)) {}
  ~OrderedWork() { Stop(); }
  OrderedWork(const OrderedWork&) = delete;
  OrderedWork& operator=(const OrderedWork&) = delete;

  // Starts up to `threads` threads that follow `policy`: fewer when the system
  // has no more to give; with none, Next does each unit on the caller's thread.
  void Start(size_t threads, size_t window, JobThreadPolicy* policy) {
    window_ = window < threads ? threads : window;
    for (size_t i = 0; i < threads; ++i) {
      try {
        threads_.push_back(StartJobThread(policy, [this, i] { Loop(i); }));
      } catch (const std::system_error&) {
        break;
      }
    }
  }
  size_t ThreadCount() const { return threads_.size(); }

  // The next unit's result in order, waiting for it; none after the last unit
  // and after Stop.
  std::optional<Result> Next() {
    if (threads_.empty()) {
      if (stop_ || delivered_ >= units_) return std::nullopt;
      return work_(delivered_++, 0, stop_);
    }
    std::unique_lock lock(mutex_);
    if (delivered_ >= units_) return std::nullopt;
    changed_.wait(lock, [&] { return stop_ || done_.count(delivered_) > 0; });
    if (stop_) return std::nullopt;
    auto found = done_.find(delivered_);
    std::optional<Result> result(std::move(found->second));
    done_.erase(found);
    ++delivered_;
    lock.unlock();
    changed_.notify_all();
    return result;
  }

  // No unit starts any more and the running ones see `stop`.
  void RequestStop() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
  }
  // RequestStop, and the threads end.
  void Stop() {
    RequestStop();
    for (std::thread& thread : threads_) {
      if (thread.joinable()) thread.join();
    }
  }

 private:
  void Loop(size_t thread) {
    for (;;) {
      size_t unit;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock,
                      [&] { return stop_ || taken_ >= units_ || taken_ < delivered_ + window_; });
        if (stop_ || taken_ >= units_) return;
        unit = taken_++;
      }
      Result result = work_(unit, thread, stop_);
      {
        std::lock_guard lock(mutex_);
        done_.emplace(unit, std::move(result));
      }
      changed_.notify_all();
    }
  }

  const size_t units_;
  Work work_;
  size_t window_ = 1;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::atomic<bool> stop_{false};
  size_t taken_ = 0;
  size_t delivered_ = 0;
  std::map<size_t, Result> done_;
};

}  // namespace zembrel
