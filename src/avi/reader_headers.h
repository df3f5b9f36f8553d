#pragma once

// The header list (LIST hdrl) of an AVI file: the main header, one stream
// list (LIST strl) per stream, and the OpenDML extended header (LIST odml).

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "avi/reader.h"
#include "avi/status.h"
#include "avi/structs.h"

namespace zembrel {

struct AviHeaderStream {
  AviStreamData data;  // without its index yet
  bool hasIndx = false;
  std::vector<uint8_t> indx;  // payload of the OpenDML index chunk
};

struct AviHeaders {
  AviMainHeader main;
  std::vector<AviHeaderStream> streams;
  bool hasDmlh = false;
  uint32_t dmlhTotalFrames = 0;
  std::vector<std::string> warnings;
};

// Chunk ids address at most this many streams (two hex digits).
inline constexpr size_t kMaxAviStreams = 256;

// `hdrl` is the list's payload past its type; `path` names the file in errors.
Result<AviHeaders> ParseAviHeaders(std::span<const uint8_t> hdrl, const std::string& path);

}  // namespace zembrel
