#pragma once

// Compression options: which encoder, which FourCC goes into the file, and the
// encoder's settings. The text form `encoder[:key=value]...` (for example
// `msmpeg4:fourcc=DIV3:bitrate=1200`) is what the command line, the codec
// dialog and project files carry; a preset name ("Low-Motion", "Fast-Motion")
// is a text form too.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "avi/status.h"

namespace zembrel {

struct CompressionOptions {
  std::string encoder;  // libavcodec encoder name: msmpeg4, mpeg4, libxvid, ...
  uint32_t fourcc = 0;  // 0: the encoder's default
  int bitrateKbps = 0;  // 0: constant quality instead
  int quality = 0;      // fixed quantiser when no bitrate (1 best .. 31)
  int keyInterval = 0;  // 0: only the frames the caller marks are key frames
  // Every key frame the caller marks starts a stream of its own, whatever
  // came before it (a ladder's rungs); not part of the text form.
  bool cleanKeyFrames = false;
  // With a fixed quantiser: key frames take the quantiser less this (at
  // least 1); not part of the text form.
  int keyQualityOffset = 0;
  // Further encoder settings, checked against the encoder's known keys.
  std::vector<std::pair<std::string, std::string>> settings;

  bool operator==(const CompressionOptions&) const = default;
};

// Parses the text form; the error names the bad key or value.
Result<CompressionOptions> ParseCompressionOptions(const std::string& text);
std::string FormatCompressionOptions(const CompressionOptions& options);
// The checks Parse makes, for options built in code (the codec dialog).
Status ValidateCompressionOptions(const CompressionOptions& options);

}  // namespace zembrel
