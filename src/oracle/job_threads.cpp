/*
 * Runs a job's threads between the policy's Enter and Leave, and derives how many to use from the
 * processor's cores.
 */
#include "oracle/job_threads.h"

#include <algorithm>
#include <utility>

namespace zembrel {

std::thread StartJobThread(JobThreadPolicy* policy, std::function<void()> body) {
  return std::thread([policy, body = std::move(body)] {
    if (policy) policy->Enter();
    body();
    if (policy) policy->Leave();
  });
}

int ProcessorCores() {
  unsigned cores = std::thread::hardware_concurrency();
  // hardware_concurrency returns 0 when the count is unknown.
  return cores > 0 ? int(cores) : 1;
}

int MaxJobThreads() { return kJobThreadsPerCore * ProcessorCores(); }

int JobThreadCount(int requested) {
  // On 4 cores a request for 20 gives 8.
  if (requested > 0) return std::min(requested, MaxJobThreads());
  return ProcessorCores();
}

}  // namespace zembrel
