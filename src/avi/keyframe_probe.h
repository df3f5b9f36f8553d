#pragma once

// Tells key frames from the bytes of a stored frame, for files whose index has
// to be rebuilt: the index is where an AVI file keeps its key flags, and
// without one the only other witness is the frame's own picture header.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace zembrel {

enum class KeyFrameRule {
  kAllKey,     // intra-only: every frame stands alone (uncompressed, MJPEG, HuffYUV, DV, ...)
  kMpeg4Vop,   // MPEG-4 part 2 (DivX 4/5, XviD, ...): the VOP coding type
  kMsMpeg4,    // Microsoft MPEG-4 v2 and v3 (DIV3, MP43, MP42, ...)
  kMsMpeg4V1,  // Microsoft MPEG-4 v1 (MPG4): a start code precedes the picture type
  kFfv1,       // FFV1: the key frame bit opens the range-coded frame
  kUnknown,    // a codec this code cannot read: every frame counts as a key frame
};

// The rule for a video stream stored with this compression code (the format's
// biCompression; 0 and 3 are uncompressed). Intra-only codecs have every
// frame a key frame whatever an index says.
KeyFrameRule KeyFrameRuleFor(uint32_t compression);
// Whether a compression code marks H.264, whose key frames the index alone
// tells (see keyframe_probe_h264.h for where decoding may start).
bool IsH264Compression(uint32_t compression);
// "uncompressed", or the compression code as text in quotes: for messages.
std::string DescribeCompression(uint32_t compression);
// How many leading bytes of a frame the rule looks at.
size_t KeyFrameProbeBytes(KeyFrameRule rule);
// Whether the frame whose leading bytes (at least KeyFrameProbeBytes of them,
// when the frame has that many) are `frame` is a key frame.
bool IsKeyFrame(KeyFrameRule rule, std::span<const uint8_t> frame);

bool IsMpeg4VopKeyFrame(std::span<const uint8_t> frame);
bool IsMsMpeg4KeyFrame(std::span<const uint8_t> frame);
bool IsMsMpeg4V1KeyFrame(std::span<const uint8_t> frame);
bool IsFfv1KeyFrame(std::span<const uint8_t> frame);

}  // namespace zembrel
