#pragma once

// Where the parts of an AVI file lie: the header list, the movi list of each
// RIFF part (AVI, then any OpenDML AVIX parts) and the AVI 1.0 index (idx1).
// Found by walking the top-level chunks only; nothing inside movi is read.

#include <cstdint>
#include <string>
#include <vector>

#include "avi/file_io.h"
#include "avi/status.h"

namespace zembrel {

struct AviMoviList {
  uint64_t fourccOffset = 0;  // of "movi": idx1 offsets may count from here
  uint64_t begin = 0;         // of the first chunk
  uint64_t end = 0;           // clipped to its RIFF part and the file
};

struct AviLayout {
  uint64_t hdrlBegin = 0;  // past "hdrl"
  uint64_t hdrlSize = 0;   // clipped to the file
  std::vector<AviMoviList> movi;
  bool hasIdx1 = false;
  uint64_t idx1Begin = 0;  // of the payload
  uint64_t idx1Size = 0;   // clipped to the file
  bool idx1CutShort = false;
  int riffParts = 0;
  std::vector<std::string> warnings;
};

// Fails when the file is not RIFF AVI, or lacks a header list or a movi list.
Result<AviLayout> ReadAviLayout(const RandomAccessFile& file);

}  // namespace zembrel
