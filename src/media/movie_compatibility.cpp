#include "media/movie_compatibility.h"

#include <cctype>
#include <cstdio>
#include <optional>

#include "avi/fourcc.h"
#include "avi/structs.h"
#include "codec/fourcc_table.h"
#include "media/cavi_file.h"

namespace zembrel {
namespace {

// What one movie's streams say about how they are decoded.
struct StreamFormats {
  std::string codec;     // the decoder's identity: its codec id, else the code itself
  std::string codeText;  // the code as the file gives it, for the message
  int32_t width = 0;
  int64_t height = 0;  // positive
  bool topDown = false;
  uint32_t rate = 0;
  uint32_t scale = 0;
  std::optional<WaveFormat> audio;
};

std::string CodecIdentity(const BitmapInfoHeader& bitmap, const AviStreamInfo& header) {
  if (bitmap.compression == kBiRgb || bitmap.compression == kBiBitfields)
    return "uncompressed " + std::to_string(bitmap.bitCount) + "-bit";
  int id = DecoderCodecId(bitmap.compression, header.fccHandler);
  if (id != 0) return "codec " + std::to_string(id);
  std::string code = FourCCToText(bitmap.compression);
  for (char& c : code) c = char(std::toupper(static_cast<unsigned char>(c)));
  return "code " + code;
}

std::string CodeText(const BitmapInfoHeader& bitmap) {
  if (bitmap.compression == kBiRgb || bitmap.compression == kBiBitfields)
    return "uncompressed " + std::to_string(bitmap.bitCount) + "-bit";
  return FourCCToText(bitmap.compression);
}

std::optional<StreamFormats> FormatsOf(CAVIFile& movie) {
  CAVIStream* video = movie.GetStream(movie.GetFirstVideo());
  if (!video || video->GetType() != kStreamTypeVideo) return std::nullopt;
  Result<BitmapInfoHeader> bitmap = ParseBitmapInfoHeader(video->GetFormat());
  if (!bitmap) return std::nullopt;
  StreamFormats formats;
  const AviStreamInfo& header = video->GetHeader();
  formats.codec = CodecIdentity(*bitmap, header);
  formats.codeText = CodeText(*bitmap);
  formats.width = bitmap->width;
  formats.height = bitmap->height < 0 ? -int64_t(bitmap->height) : bitmap->height;
  formats.topDown = bitmap->height < 0;
  formats.rate = header.rate;
  formats.scale = header.scale;
  CAVIStream* audio = movie.GetStream(movie.GetFirstAudio());
  if (audio && audio->GetType() == kStreamTypeAudio) {
    Result<WaveFormat> wave = ParseWaveFormat(audio->GetFormat());
    if (wave) formats.audio = *wave;
  }
  return formats;
}

std::string SizeText(const StreamFormats& f) {
  return std::to_string(f.width) + "x" + std::to_string(f.height);
}

std::string RateText(const StreamFormats& f) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6g", f.scale ? double(f.rate) / f.scale : 0.0);
  return text;
}

bool SameRate(const StreamFormats& a, const StreamFormats& b) {
  return uint64_t(a.rate) * b.scale == uint64_t(b.rate) * a.scale;
}

std::string AudioText(const WaveFormat& w) {
  std::string tag = w.formatTag == kWaveFormatPcm ? "PCM" : "format " + std::to_string(w.formatTag);
  std::string channels = w.channels == 1   ? "mono"
                         : w.channels == 2 ? "stereo"
                                           : std::to_string(w.channels) + " channels";
  return tag + " " + std::to_string(w.samplesPerSec) + " Hz " + channels + " " +
         std::to_string(w.bitsPerSample) + "-bit";
}

bool SameAudio(const WaveFormat& a, const WaveFormat& b) {
  return a.formatTag == b.formatTag && a.channels == b.channels &&
         a.samplesPerSec == b.samplesPerSec && a.bitsPerSample == b.bitsPerSample;
}

std::vector<std::string> Differences(const StreamFormats& a, const StreamFormats& b) {
  std::vector<std::string> found;
  auto differ = [&](const char* what, const std::string& x, const std::string& y) {
    found.push_back(std::string("the ") + what + " differ (" + x + " and " + y + ")");
  };
  if (a.codec != b.codec) differ("video codecs", a.codeText, b.codeText);
  if (a.width != b.width || a.height != b.height) differ("frame sizes", SizeText(a), SizeText(b));
  if (!SameRate(a, b)) differ("frame rates", RateText(a) + " fps", RateText(b) + " fps");
  if (a.topDown != b.topDown) {
    differ("row orders", a.topDown ? "top-down" : "bottom-up",
           b.topDown ? "top-down" : "bottom-up");
  }
  if (a.audio && b.audio && !SameAudio(*a.audio, *b.audio))
    differ("audio formats", AudioText(*a.audio), AudioText(*b.audio));
  return found;
}

// "a, b and c".
std::string Joined(const std::vector<std::string>& items) {
  std::string text;
  for (size_t i = 0; i < items.size(); ++i)
    text += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
  return text;
}

}  // namespace

std::string MixRefusal(const std::vector<CAVIFile*>& movies) {
  CAVIFile* first = nullptr;
  std::optional<StreamFormats> reference;
  for (CAVIFile* movie : movies) {
    std::optional<StreamFormats> formats = movie ? FormatsOf(*movie) : std::nullopt;
    if (!formats) continue;
    if (!reference) {
      first = movie;
      reference = formats;
      continue;
    }
    std::vector<std::string> differences = Differences(*reference, *formats);
    if (differences.empty()) continue;
    return "Cannot put " + first->GetFileName() + " and " + movie->GetFileName() +
           " into one AVI: " + Joined(differences) +
           ". One decoder could not play them as one stream; nothing was written.";
  }
  return "";
}

}  // namespace zembrel
