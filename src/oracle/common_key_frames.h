#pragma once

// The division into intervals that both movies can start: every interval
// after the first begins on a frame that is a key frame of the LOW and of the
// FAST video stream, so a row of either movie decodes from its first frame.
// Where LOW's key frames are all key frames of FAST, as in every pair the
// two-codec pass makes, these are exactly LOW's key-frame intervals.

#include <utility>
#include <vector>

namespace zembrel {

class CAVIStream;

// Half-open intervals covering frames 0 .. total-1; the first starts at 0, key
// frame or not. Without a FAST stream, LOW's key frames alone divide.
std::vector<std::pair<int, int>> CommonKeyFrameIntervals(CAVIStream& low, CAVIStream* fast,
                                                         int total);

// The same for any number of streams: every interval after the first begins
// on a key frame of each of them.
std::vector<std::pair<int, int>> CommonKeyFrameIntervals(const std::vector<CAVIStream*>& streams,
                                                         int total);

}  // namespace zembrel
