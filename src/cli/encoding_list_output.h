#pragma once

// The results of an oracle run on stdout: the encoding list as the window
// shows it with its "Final AVI Size:", or, as JSON, the intervals the oracle
// decided together with the rows.

#include <string>

#include "jobs/encoding_list.h"
#include "oracle/oracle.h"

namespace zembrel::cli {

// One row per line, the six cells separated by tabs, then the size line.
std::string EncodingListText(const EncodingList& rows);
// Each row's display texts and, beside them, its numbers (frames, times in
// milliseconds, bytes), reckoned from the oracle's intervals and LOW movie.
std::string OracleResultJson(COracle& oracle, const EncodingList& rows);

}  // namespace zembrel::cli
