#pragma once

// Whether an index read from the file can be trusted: its entries must point
// at chunks of their stream, it must not leave out chunks the movi lists hold,
// and it must reach every RIFF part.

#include <cstdint>
#include <string>
#include <vector>

#include "avi/file_io.h"
#include "avi/index.h"
#include "avi/reader_layout.h"
#include "avi/status.h"

namespace zembrel {

// Fails, naming the first bad entry, when the index does not fit the file: a
// spread of each stream's entries is compared with the chunk headers before
// their payloads (entries past the end of the file are left to fail when read),
// entries overlap, a chunk of a stream between or after the indexed ones is
// left out, it lists no chunk although the movi lists hold some, or it stops
// short of the last movi list. `indexName` says which index it is ("idx1", ...).
Status CheckIndexAgainstFile(const RandomAccessFile& file, const AviLayout& layout,
                             const std::vector<AviStreamIndex>& indexes,
                             const std::string& indexName);

// Entries whose payload lies at least partly past the end of the file.
uint64_t CountEntriesPastEnd(const RandomAccessFile& file,
                             const std::vector<AviStreamIndex>& indexes);

}  // namespace zembrel
