#pragma once

// Where decoding must start for a frame to come out exactly. A key frame
// mostly stands on its own. In MPEG-4 with B-frames, those stored right after
// a key frame show before it and need the pictures before it: from that key
// frame, the frames up to its own picture cannot come out, and decoding must
// start at an earlier key frame. A key frame whose chunk holds only a VOP that
// is not coded (packed B-frames leave such a chunk) has no picture to start
// from. H.264 with open GOPs is alike: an I-picture with a recovery point has
// the B-frames stored after it show before it; a key frame that is neither an
// IDR picture nor such a recovery point cannot start. Intra-only video
// decodes from any frame.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "avi/status.h"

namespace zembrel {

struct DecodeStart {
  int64_t frame = 0;    // the first frame to hand the decoder
  int64_t leading = 0;  // frames from there on that this start cannot give
  // False when the stream's pictures cannot say whether decoding from this key
  // frame is exact: it is taken as it is marked.
  bool exact = true;
  bool operator==(const DecodeStart&) const = default;
};

// What finding a start reads of a video stream's stored frames.
class StoredFrames {
 public:
  virtual ~StoredFrames() = default;
  // Nearest key frame at or before `frame`; -1 when none.
  virtual int64_t KeyFrameAtOrBefore(int64_t frame) const = 0;
  virtual int64_t FrameCount() const = 0;
  // At most `limit` leading bytes of a frame.
  virtual Status ReadFrameHead(int64_t frame, size_t limit, std::vector<uint8_t>& bytes) const = 0;
};

// Whether FindDecodeStart reads from the stored frames where decoding must
// start, for a format whose frames may be stored out of order: MPEG-4 Part 2
// from its VOP headers, H.264 from its NAL units (IDR pictures and recovery
// points). For other such formats it can only name the key frame, which an
// open GOP's pictures need not come out exactly from.
bool FindsReorderedStarts(std::span<const uint8_t> format);

// The start for `frame`, a frame of the video stream whose format block
// (bitmap header and codec data) is `format`.
DecodeStart FindDecodeStart(std::span<const uint8_t> format, const StoredFrames& frames,
                            int64_t frame);

}  // namespace zembrel
