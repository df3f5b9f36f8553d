#pragma once

// The AVI 1.0 index (idx1): one 16-byte entry per chunk of the first movi
// list, in file order.

#include <string>
#include <vector>

#include "avi/file_io.h"
#include "avi/index.h"
#include "avi/reader_layout.h"
#include "avi/status.h"

namespace zembrel {

// Fills one index per stream (`out` has one per stream, empty) from idx1.
// Entries of streams in `alwaysKey` are key chunks whatever their flags say.
// Fails, and leaves `out` to be cleared, when idx1 is cut short, an entry
// names no stream of the file, or its first chunk entry matches no chunk.
Status LoadIdx1(const RandomAccessFile& file, const AviLayout& layout,
                const std::vector<bool>& alwaysKey, std::vector<AviStreamIndex>& out,
                std::vector<std::string>& warnings);

// For an index rebuilt from the chunks of a file whose idx1 did not fit: the
// key flags of the idx1 entries that still match their chunk (same stream,
// offset and size) go to those chunks of the streams in `wanted`, whose own
// bytes cannot tell a key frame. Returns, per stream, how many were taken.
std::vector<size_t> TakeIdx1KeyFlags(const RandomAccessFile& file, const AviLayout& layout,
                                     const std::vector<bool>& wanted,
                                     std::vector<AviStreamIndex>& indexes);

}  // namespace zembrel
