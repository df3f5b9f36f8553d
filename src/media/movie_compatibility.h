#pragma once

// Whether movies can be mixed in one AVI: the final AVI has one video and one
// audio stream, each read by one decoder with one format, so the movies its
// rows come from must agree on all that the stream headers and formats say.
// Mixing a DIV3 with an XviD movie, 44.1 kHz stereo with 22.05 kHz mono, or
// bottom-up with top-down pictures gives a file that decodes with errors,
// plays its audio at the wrong speed, or shows part of itself upside down.

#include <string>
#include <vector>

namespace zembrel {

class CAVIFile;

// Empty when every movie's first video stream agrees with the first movie's
// on the decoder its code selects (DIV3 and DIV4 are one decoder), the frame
// size, the frame rate and the row order, and, where both have audio, on the
// audio format (tag, channels, rate, bits). Otherwise the text names the
// first movie that differs, the one it differs from, and what differs.
// Movies without video (not open) are left out.
std::string MixRefusal(const std::vector<CAVIFile*>& movies);

}  // namespace zembrel
