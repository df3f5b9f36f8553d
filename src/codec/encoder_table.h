#pragma once

// What the program knows of each encoder it offers: FourCCs, pixel format,
// how the generic options map onto it, the settings users may change (with
// how each reaches libavcodec) and the settings that keep it one frame in,
// one sample out.

#include <string>
#include <utility>
#include <vector>

#include "avi/status.h"

namespace zembrel {

enum class SettingKind { kInteger, kChoice, kSwitch };

struct EncoderSetting {
  std::string key;
  SettingKind kind = SettingKind::kInteger;
  int min = 0;  // kInteger
  int max = 0;
  std::vector<std::string> choices;  // kChoice
  // The libavcodec option it sets; for a switch, "option=flag" toggles one
  // flag of a flags option.
  std::string target;
  std::string defaultValue;
  std::string description;
};

enum class RateControl {
  kNone,       // lossless or uncompressed: no bitrate, no quality
  kQuantiser,  // quality is a fixed quantiser (qscale)
  kCrf,        // quality is x264's constant rate factor
};

struct EncoderEntry {
  std::string encoder;
  std::string description;
  std::vector<std::string> fourccs;  // first is the default; none: uncompressed
  std::string pixelFormat;
  RateControl rate = RateControl::kQuantiser;
  int defaultQuality = 0;
  int maxKeyInterval = 0;  // the largest distance the encoder allows
  std::vector<std::pair<std::string, std::string>> fixed;
  std::vector<EncoderSetting> settings;
  bool evenSize = false;  // refuses odd widths and heights
};

const std::vector<EncoderEntry>& EncoderTable();
// The entry of an encoder of the table, present in this libavcodec or not.
const EncoderEntry* FindEncoderEntry(const std::string& encoder);
bool EncoderInstalled(const std::string& encoder);
const EncoderSetting* FindSetting(const EncoderEntry& entry, const std::string& key);
// Whether the encoder's samples from a key frame it is told to make on depend
// only on the frames from there (at a fixed quantiser, and with the same
// number of codec threads): then a movie can be encoded in pieces that start
// at such key frames, each by an encoder of its own, with the samples of one
// piece. Checked for each encoder listed; others count as not.
bool EncodesAfreshFromKeyFrames(const std::string& encoder);
// Checks one value against its setting: "qmax must be a whole number 1..31: 'x'".
Status CheckSettingValue(const EncoderSetting& setting, const std::string& value);

}  // namespace zembrel
