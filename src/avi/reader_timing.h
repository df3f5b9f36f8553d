#pragma once

// Stream timing no real movie has: a frame (or audio sample) longer than
// 10 seconds, or a stream longer than 30 days. A header that says so is
// damaged; believing it would make one frame last years and whoever lines
// streams up by time (merge pads audio with silence) write without end.

#include <string>
#include <vector>

#include "avi/reader.h"
#include "avi/structs.h"

namespace zembrel {

inline constexpr double kMaxSampleSeconds = 10;
inline constexpr double kMaxStreamSeconds = 30.0 * 24 * 3600;

// Whether `length` samples at scale/rate are a length a movie can have. A
// rate of 0 gives no time at all and is left as it is.
bool PlausibleTiming(uint32_t scale, uint32_t rate, uint64_t length);

// Mends the timing of a video or audio stream whose header is implausible:
// video from the main header's frame time, else 25 frames a second; audio
// from its wave format. A stream whose timing nothing mends keeps no samples.
// Each mend is a warning naming stream `number`.
void MendStreamTiming(AviStreamData& data, const AviMainHeader& main, size_t number,
                      std::vector<std::string>& warnings);

}  // namespace zembrel
