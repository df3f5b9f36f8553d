/*
 * Shows a position on the host as a bar and a whole percent.
 */
#include "oracle/progress_display.h"

#include <cstdint>

#include "oracle/oracle_host.h"

namespace zembrel {

std::string PercentText(int percent) { return std::to_string(percent) + " %"; }

void ShowProgressAt(OracleHost& host, int position, int range) {
  host.SetProgressPosition(position);
  // 64 bits keep position * 100 from overflowing; 2 of 3 gives 66, an empty range 0.
  host.SetPercentText(PercentText(range > 0 ? int(int64_t(position) * 100 / range) : 0));
}

}  // namespace zembrel
