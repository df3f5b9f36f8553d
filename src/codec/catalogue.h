#pragma once

// The encoders of the installed libavcodec that fit AVI, with their FourCCs,
// option keys and defaults, and the two presets users pick for the LOW and the
// FAST movie.

#include <string>
#include <vector>

namespace zembrel {

struct CodecOptionInfo {
  std::string key;
  std::string defaultValue;
  std::string description;
};

struct CodecInfo {
  std::string encoder;  // libavcodec name
  std::string description;
  std::vector<std::string> fourccs;  // the first is the default
  std::vector<CodecOptionInfo> options;
};

struct CodecPreset {
  std::string name;  // "Low-Motion", "Fast-Motion"
  std::string description;
  std::string options;  // text form
};

// Only what the installed libavcodec has.
std::vector<CodecInfo> AvailableCodecs();
const std::vector<CodecPreset>& CodecPresets();

}  // namespace zembrel
