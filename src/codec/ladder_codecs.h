#pragma once

// Which encoders can write the rungs of a ladder: encodings of one movie that
// differ only in quantizer and whose intervals, each from a forced key frame,
// may follow one another in any order and still decode as one stream.

#include <string>
#include <utility>
#include <vector>

#include "avi/status.h"
#include "codec/options.h"

namespace zembrel {

// The libavcodec settings, beyond the encoder's fixed ones, that make every
// forced key frame a clean start (x264: an IDR picture with its parameter sets
// in band, no open GOP); applied after the fixed ones.
std::vector<std::pair<std::string, std::string>> CleanKeyFrameSettings(const std::string& encoder);

// Why `options` cannot give the rungs of a ladder (a codec whose key frames
// are not known to be clean starts, a bitrate, a quality or key-frame
// distance of its own), or Ok. `keyIntervalFrames` is the longest distance
// between the ladder's key frames.
// `keyOffset`: the key frames' quantizer below the others' (x264 has its own
// ratio between them and takes none).
Status CheckLadderCodec(const CompressionOptions& options, int keyIntervalFrames,
                        int keyOffset = 0);

// The rung with quantizer `quantizer` (the codec's quality: a fixed quantizer,
// or x264's constant rate factor), its key frames `keyOffset` finer.
CompressionOptions RungOptions(const CompressionOptions& ladder, int quantizer, int keyOffset = 0);

// What a ladder of `codec` takes where the user names nothing: the longest
// distance between key frames, in seconds, and the key frames' quantizer
// below the others'.
double DefaultLadderKeySeconds(const CompressionOptions& codec);
int DefaultLadderKeyOffset(const CompressionOptions& codec);

// The decoder that plays the streams `options` writes, by name ("msmpeg4v3",
// "mpeg4", ...); empty when no decoder knows their FourCC.
std::string DecoderOf(const CompressionOptions& options);

}  // namespace zembrel
