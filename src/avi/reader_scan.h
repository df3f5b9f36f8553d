#pragma once

// Rebuilds the index of a file that has none, or none that fits, by walking
// the chunks of every movi list. Key flags come from each frame's own bytes.

#include <string>
#include <vector>

#include "avi/file_io.h"
#include "avi/index.h"
#include "avi/keyframe_probe.h"
#include "avi/reader_layout.h"

namespace zembrel {

struct ScanStream {
  bool video = false;  // an empty video chunk is a dropped frame, not a key frame
  KeyFrameRule rule = KeyFrameRule::kAllKey;
};

// Fills one index per stream (`out` has one per stream, empty). Stops at a
// chunk cut short by the end of the file: the samples before it are kept.
void ScanMoviLists(const RandomAccessFile& file, const AviLayout& layout,
                   const std::vector<ScanStream>& streams, std::vector<AviStreamIndex>& out,
                   std::vector<std::string>& warnings);

}  // namespace zembrel
