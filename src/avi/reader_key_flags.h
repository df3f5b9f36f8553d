#pragma once

// Key flags taken from the frames themselves where an index is no witness: an
// index that marks no frame of a video stream as a key frame makes every
// stored frame of intra-only video a key frame, and gives compressed video
// the key frames its picture headers tell, as an index rebuilt by scanning
// does. Key frames an index does mark are kept as the writer put them.

#include <cstdint>
#include <string>
#include <vector>

#include "avi/chunk.h"
#include "avi/file_io.h"
#include "avi/index.h"
#include "avi/keyframe_probe.h"

namespace zembrel {

// Whether the stored frame at `offset` (its payload, `size` bytes) is a key
// frame by `rule`. An empty frame is a dropped one, never a key frame.
bool ProbeKeyFrame(FileWindow& window, KeyFrameRule rule, uint64_t offset, uint32_t size);

// One entry per stream: the video format's compression code, or nothing for
// other streams.
struct KeyFlagStream {
  bool video = false;
  uint32_t compression = 0;
};

// Mends the key flags of indexes read from the file (before they are
// finalised); says what it changed in `warnings`.
void MendKeyFlags(const RandomAccessFile& file, const std::vector<KeyFlagStream>& streams,
                  std::vector<AviStreamIndex>& indexes, std::vector<std::string>& warnings);

}  // namespace zembrel
