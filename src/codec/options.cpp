/*
 * Turns the text form of compression options into a struct and back, and refuses what the chosen
 * encoder cannot take. Parsing replaces a preset name by its options, splits at colons and sorts
 * the keys into generic fields and encoder settings; the finished struct then goes through the
 * same validation as one built in code. Validation looks the encoder up first, because the fourcc,
 * rate and setting checks read its table entry. The first failure ends the work and is returned.
 */
#include "codec/options.h"

#include <algorithm>
#include <cctype>

#include "avi/fourcc.h"
#include "avi/number_text.h"
#include "codec/catalogue.h"
#include "codec/encoder_table.h"
#include "codec/fourcc_table.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace zembrel {

namespace {

constexpr int kMaxBitrateKbps = 1000000;
// Only bounds the parse, at 1073741824, which fits an int; CheckRate applies the encoder's own
// limit.
constexpr int kMaxKeyInterval = 1 << 30;

std::string Trim(const std::string& text) {
  size_t begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return "";
  size_t end = text.find_last_not_of(" \t\r\n");
  return text.substr(begin, end - begin + 1);
}

std::string Lower(std::string text) {
  // tolower is undefined for negative values other than EOF, which a plain char can hold for bytes
  // above 0x7F, hence the cast.
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Keeps empty parts: "a::b" gives "a", "" and "b". Text without the separator gives one part, so
// ParseCompressionOptions can count on parts[0].
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

// A whole number 0..limit with nothing else around it.
bool ParseCount(const std::string& text, int limit, int& value) {
  std::optional<int64_t> number = ReadInteger(text);
  // The limit is compared in 64 bits, before the narrowing to int; a refused number leaves `value`
  // as it was.
  if (!number || *number < 0 || *number > limit) return false;
  value = int(*number);
  return true;
}

std::string InstalledEncoders() {
  std::string names;
  for (const CodecInfo& codec : AvailableCodecs())
    names += (names.empty() ? "" : ", ") + codec.encoder;
  return names;
}

Status CheckFourCC(const EncoderEntry& entry, uint32_t fourcc) {
  if (fourcc == 0) return Status::Ok();
  if (entry.fourccs.empty()) {
    return Status::Error("encoder " + entry.encoder +
                         " writes uncompressed frames: it takes no fourcc");
  }
  const AVCodec* codec = avcodec_find_encoder_by_name(entry.encoder.c_str());
  // Compares codec ids, not the entry's list, so an unlisted fourcc passes when it maps to the
  // same codec. The list only feeds the message.
  if (codec && CodecIdForFourCC(fourcc) != codec->id) {
    std::string known;
    for (const std::string& f : entry.fourccs) known += (known.empty() ? "" : ", ") + f;
    return Status::Error("fourcc '" + FourCCToText(fourcc) + "' does not mark " + entry.encoder +
                         " streams (" + known + " do)");
  }
  return Status::Ok();
}

// Zero means unset and passes here, though ParseGeneric refuses a written bitrate=0 or quality=0.
// The ranges are tested again because options built in code never went through ParseGeneric.
Status CheckRate(const EncoderEntry& entry, const CompressionOptions& o) {
  if (o.bitrateKbps < 0 || o.bitrateKbps > kMaxBitrateKbps) {
    return Status::Error("bitrate must be a positive whole number up to " +
                         std::to_string(kMaxBitrateKbps) + ": '" + std::to_string(o.bitrateKbps) +
                         "'");
  }
  if (o.quality < 0 || o.quality > 31) {
    return Status::Error("quality must be a whole number 1..31: '" + std::to_string(o.quality) +
                         "'");
  }
  if (entry.rate == RateControl::kNone && (o.bitrateKbps > 0 || o.quality > 0)) {
    return Status::Error("encoder " + entry.encoder + " is lossless: it takes no " +
                         (o.bitrateKbps > 0 ? "bitrate" : "quality"));
  }
  if (o.bitrateKbps > 0 && o.quality > 0) {
    return Status::Error("bitrate and quality exclude each other");
  }
  // An entry whose maxKeyInterval is 0 sets no upper limit.
  if (o.keyInterval < 0 || (entry.maxKeyInterval > 0 && o.keyInterval > entry.maxKeyInterval)) {
    return Status::Error("keyint must be a whole number 0.." +
                         std::to_string(entry.maxKeyInterval) + " for encoder " + entry.encoder +
                         ": '" + std::to_string(o.keyInterval) + "'");
  }
  return Status::Ok();
}

// The value a setting takes: given, or the encoder's default.
std::string SettingValue(const EncoderEntry& entry, const CompressionOptions& o,
                         const std::string& key) {
  for (const auto& [k, v] : o.settings) {
    if (k == key) return v;
  }
  const EncoderSetting* setting = FindSetting(entry, key);
  return setting ? setting->defaultValue : "";
}

// Compares the values that will apply, so a given qmin is also held against a default qmax: were
// that default 31, qmin=40 alone would fail. Equal values pass.
Status CheckQuantiserRange(const EncoderEntry& entry, const CompressionOptions& o) {
  if (!FindSetting(entry, "qmin") || !FindSetting(entry, "qmax")) return Status::Ok();
  std::string qmin = SettingValue(entry, o, "qmin");
  std::string qmax = SettingValue(entry, o, "qmax");
  // Both were checked as whole numbers before.
  if (ReadInteger(qmin).value_or(0) > ReadInteger(qmax).value_or(0)) {
    return Status::Error("qmin " + qmin + " exceeds qmax " + qmax);
  }
  return Status::Ok();
}

Status CheckSettings(const EncoderEntry& entry, const CompressionOptions& o) {
  for (size_t i = 0; i < o.settings.size(); ++i) {
    const auto& [key, value] = o.settings[i];
    const EncoderSetting* setting = FindSetting(entry, key);
    if (!setting) {
      return Status::Error("unknown option '" + key + "' for encoder " + entry.encoder);
    }
    for (size_t j = 0; j < i; ++j) {
      if (o.settings[j].first == key) return Status::Error("option '" + key + "' given twice");
    }
    Status s = CheckSettingValue(*setting, value);
    if (!s) return s;
  }
  return CheckQuantiserRange(entry, o);
}

// Sets one generic key; the range checks come with the whole set.
Status ParseGeneric(const std::string& key, const std::string& value, CompressionOptions& o) {
  if (key == "fourcc") {
    // Colon and equals sign separate the text form, so a fourcc holding one could not be parsed
    // back. Bytes from 0x80 up fail whether char is signed or not.
    bool printable = std::all_of(value.begin(), value.end(), [](char c) {
      return c > ' ' && c < 0x7F && c != ':' && c != '=';
    });
    if (value.size() != 4 || !printable) {
      return Status::Error("fourcc must be 4 printable characters: '" + value + "'");
    }
    o.fourcc = TextToFourCC(value);
  } else if (key == "bitrate") {
    // ParseCount lets 0 through, but in the struct 0 means "not set", so a written zero is refused
    // here.
    if (!ParseCount(value, kMaxBitrateKbps, o.bitrateKbps) || o.bitrateKbps == 0) {
      return Status::Error("bitrate must be a positive whole number (kbit/s, at most " +
                           std::to_string(kMaxBitrateKbps) + "): '" + value + "'");
    }
  } else if (key == "quality") {
    if (!ParseCount(value, 31, o.quality) || o.quality == 0) {
      return Status::Error("quality must be a whole number 1..31: '" + value + "'");
    }
  } else if (key == "keyint") {
    if (!ParseCount(value, kMaxKeyInterval, o.keyInterval)) {
      return Status::Error("keyint must be a whole number >= 0: '" + value + "'");
    }
  }
  return Status::Ok();
}

// Must name the same keys as the branches of ParseGeneric, which returns Ok for a key it does not
// know: one added only here would be accepted and dropped.
bool IsGeneric(const std::string& key) {
  return key == "fourcc" || key == "bitrate" || key == "quality" || key == "keyint";
}

const CodecPreset* FindPreset(const std::string& name) {
  for (const CodecPreset& preset : CodecPresets()) {
    if (Lower(preset.name) == Lower(name)) return &preset;
  }
  return nullptr;
}

}  // namespace

Status ValidateCompressionOptions(const CompressionOptions& o) {
  const EncoderEntry* entry = FindEncoderEntry(o.encoder);
  if (!entry) {
    return Status::Error("unknown encoder '" + o.encoder + "' (available: " + InstalledEncoders() +
                         ")");
  }
  // Has to precede CheckFourCC, which skips its codec comparison when libavcodec does not find the
  // encoder.
  if (!EncoderInstalled(o.encoder)) {
    return Status::Error("encoder '" + o.encoder +
                         "' is not in this libavcodec (available: " + InstalledEncoders() + ")");
  }
  Status s = CheckFourCC(*entry, o.fourcc);
  if (s) s = CheckRate(*entry, o);
  if (s) s = CheckSettings(*entry, o);
  return s;
}

Result<CompressionOptions> ParseCompressionOptions(const std::string& text) {
  std::string trimmed = Trim(text);
  if (trimmed.empty()) return Status::Error("empty compression options");
  // Only the whole text can name a preset: "Low-Motion:bitrate=900" is read as an encoder called
  // low-motion. The preset's options pass through this function again, so they must not be its own
  // name.
  if (const CodecPreset* preset = FindPreset(trimmed))
    return ParseCompressionOptions(preset->options);
  std::vector<std::string> parts = Split(trimmed, ':');
  CompressionOptions o;
  o.encoder = Lower(Trim(parts[0]));
  std::vector<std::string> seen;
  for (size_t i = 1; i < parts.size(); ++i) {
    std::string part = Trim(parts[i]);
    // The first '=' splits, so a value may contain more of them. Without one, the whole part
    // becomes the key and the empty value is refused below, as is the empty part after a trailing
    // colon.
    size_t eq = part.find('=');
    std::string key = Trim(part.substr(0, eq));
    std::string value = eq == std::string::npos ? "" : Trim(part.substr(eq + 1));
    if (key.empty() || value.empty()) {
      return Status::Error("option '" + part + "' needs the form key=value");
    }
    // Keys keep their case, so "Bitrate=900" lands among the encoder settings. CheckSettings finds
    // repeats there; a repeated generic key would overwrite its field unnoticed, so `seen` catches
    // it here.
    if (!IsGeneric(key)) {
      o.settings.emplace_back(key, value);
      continue;
    }
    if (std::find(seen.begin(), seen.end(), key) != seen.end()) {
      return Status::Error("option '" + key + "' given twice");
    }
    seen.push_back(key);
    Status s = ParseGeneric(key, value, o);
    if (!s) return s;
  }
  Status s = ValidateCompressionOptions(o);
  if (!s) return s;
  return o;
}

// Leaves out fields that are zero and keeps the settings in their order, so parsing the text gives
// the same values again. Options that came from a preset are written out in full, not as its name.
std::string FormatCompressionOptions(const CompressionOptions& o) {
  std::string text = o.encoder;
  if (o.fourcc != 0) text += ":fourcc=" + FourCCToText(o.fourcc);
  if (o.bitrateKbps > 0) text += ":bitrate=" + std::to_string(o.bitrateKbps);
  if (o.quality > 0) text += ":quality=" + std::to_string(o.quality);
  if (o.keyInterval > 0) text += ":keyint=" + std::to_string(o.keyInterval);
  for (const auto& [key, value] : o.settings) text += ":" + key + "=" + value;
  return text;
}

}  // namespace zembrel
