#pragma once

// The progress bar and the percent text beside it, as every stage of the
// oracle and every job shows them on its host.

#include <string>

namespace zembrel {

class OracleHost;

// The text beside the bar: a whole percent, "37 %".
std::string PercentText(int percent);

// The bar at `position` of `range` steps, and beside it the percent that is,
// rounded towards zero.
void ShowProgressAt(OracleHost& host, int position, int range);

}  // namespace zembrel
