#pragma once

// The threads a job starts beside the worker thread that runs it follow the
// worker: each takes the worker's priority, keeps it when the user changes it
// during the run, and holds at the worker's pause before its next frame.

#include <functional>
#include <thread>

namespace zembrel {

class JobThreadPolicy {
 public:
  virtual ~JobThreadPolicy() = default;
  // Called on each of the job's threads as it starts and as it ends.
  virtual void Enter() = 0;
  virtual void Leave() = 0;
  // Blocks while the job is paused; each of the job's threads calls it before
  // each frame. May be called from several threads at once.
  virtual void PausePoint() = 0;
};

inline void PassPausePoint(JobThreadPolicy* policy) {
  if (policy) policy->PausePoint();
}

// Runs `body` on a new thread that follows `policy` (none: a plain thread).
// Throws std::system_error, as std::thread does, when no thread can be had.
std::thread StartJobThread(JobThreadPolicy* policy, std::function<void()> body);

// A job's threads beyond a few per core only wait for one another, each with
// decoders and buffers of its own: this many per core at most.
inline constexpr int kJobThreadsPerCore = 2;

// The processor cores, at least 1.
int ProcessorCores();
// The most threads a job uses: kJobThreadsPerCore per processor core.
int MaxJobThreads();

// How many threads a job uses: `requested` when it is positive (at most
// MaxJobThreads()), else one per processor core. The job's plans take fewer
// still where there is less work (spans of intervals, chunks).
int JobThreadCount(int requested);

}  // namespace zembrel
