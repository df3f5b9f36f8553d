#pragma once

// What `info` says of a movie read through the demuxer: each stream's codec,
// and for video its rate, whether the rate varies, the rotation its display
// matrix asks for, the sample aspect ratio and the interlacing.

#include <cstdint>
#include <string>
#include <vector>

struct AVFormatContext;

namespace zembrel {

struct DemuxedStreamFacts {
  int number = 0;
  std::string type;  // "video", "audio" or "other"
  std::string codec;
  int64_t bitRate = 0;
  double seconds = 0;  // the stream's duration, 0 when unknown
  // Video.
  int width = 0;
  int height = 0;
  int rateNum = 0;  // average frame rate
  int rateDen = 1;
  int64_t frames = 0;         // the first video stream's, from the scan
  bool variableRate = false;  // the first video stream's, from the scan
  int rotation = 0;           // degrees counterclockwise, 0, 90, 180 or 270
  int sarNum = 0;             // sample aspect ratio, 0:1 when unknown
  int sarDen = 1;
  std::string fieldOrder;  // "progressive", "top first", "bottom first" or "unknown"
  std::string pixelFormat;
  // Audio.
  int channels = 0;
  int sampleRate = 0;
};

std::vector<DemuxedStreamFacts> DescribeStreams(const AVFormatContext& format);

}  // namespace zembrel
