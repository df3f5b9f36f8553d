#pragma once

// The operations the creation job calls on its host, the main window (or the
// command line, or a test). All are called from the worker thread.

#include <string>

#include "oracle/oracle_host.h"

namespace zembrel {

class JobHost : public OracleHost {
 public:
  virtual std::string GetCellText(int row, int column) = 0;
  // Ends the wait dialog the user-interface thread shows during compression.
  virtual void EndWaitDialog(int result) = 0;
  // The window returns to its idle state.
  virtual void EndBusy() = 0;
};

}  // namespace zembrel
