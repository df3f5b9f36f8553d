#pragma once

// The OpenDML indexes: each stream's indx chunk is a super index naming
// standard index chunks (ix##) spread over the RIFF parts, or is itself a
// standard index. A standard index entry is a 32-bit offset from the chunk's
// base offset to a payload, and a size whose top bit marks a non-key chunk.

#include <vector>

#include "avi/file_io.h"
#include "avi/index.h"
#include "avi/reader_headers.h"
#include "avi/status.h"

namespace zembrel {

// Fills one index per stream (`out` has one per stream, empty). Fails, naming
// the stream and the offset, when a stream has no indx or one of its index
// chunks is missing, cut short or not an index.
Status LoadOpenDmlIndexes(const RandomAccessFile& file, const std::vector<AviHeaderStream>& streams,
                          const std::vector<bool>& alwaysKey, std::vector<AviStreamIndex>& out);

}  // namespace zembrel
