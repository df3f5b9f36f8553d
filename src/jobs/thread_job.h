#pragma once

namespace zembrel {

// A job the worker thread runs, once per signal.
class CThreadJob {
 public:
  virtual void Execute() = 0;
  virtual ~CThreadJob() = default;
};

}  // namespace zembrel
