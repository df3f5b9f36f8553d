/*
 * Reduces each movie to a few format facts about its first video and audio streams and compares
 * them with those of the first movie that has any. FormatsOf gathers the facts, Differences turns
 * each disagreement into a phrase, and MixRefusal makes one sentence of the phrases. An empty
 * string means no disagreement was found. Nothing is kept between calls.
 */
#include "media/movie_compatibility.h"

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
  uint32_t code = 0;  // what names the decoder: the compression code, else the handler
  uint16_t bitCount = 0;
  std::string codeText;  // the code as the file gives it, for the message
  int32_t width = 0;
  int64_t height = 0;  // positive
  bool topDown = false;
  uint32_t rate = 0;
  uint32_t scale = 0;
  // Empty when there is no audio stream or its format does not parse; the audio is then left out
  // of the comparison.
  std::optional<WaveFormat> audio;
};

bool Uncompressed(const StreamFormats& f) { return f.code == kBiRgb || f.code == kBiBitfields; }

// One decoder plays both as one stream: the rule the merge keeps too, and
// uncompressed pictures of one depth.
bool SameVideoCodec(const StreamFormats& a, const StreamFormats& b) {
  // One uncompressed side is enough to require the same code and depth, so 24-bit and 32-bit RGB
  // differ although their code is the same.
  if (Uncompressed(a) || Uncompressed(b)) return a.code == b.code && a.bitCount == b.bitCount;
  return ReadBySameDecoder(a.code, b.code);
}

std::string CodeText(const BitmapInfoHeader& bitmap) {
  // These two codes are small numbers, not four characters, so they are put into words, with the
  // depth that SameVideoCodec also compares.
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
  formats.code = bitmap->compression;
  // A code no decoder is known for leaves the handler to name it, as the
  // decoder is chosen.
  if (CodecIdForFourCC(formats.code) == 0 && !Uncompressed(formats) && header.fccHandler != 0)
    formats.code = header.fccHandler;
  formats.bitCount = bitmap->bitCount;
  // Taken from the bitmap header even when the handler has replaced the code above, so the message
  // shows the compression field.
  formats.codeText = CodeText(*bitmap);
  formats.width = bitmap->width;
  // Widened before the sign is changed, because the lowest 32-bit value has no positive
  // counterpart. A height of -576 becomes 576 with topDown set, so size and row order are compared
  // separately.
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
  // Six significant digits: 30000 over 1001 gives "29.97". A zero scale is shown as 0 instead of
  // being divided by.
  std::snprintf(text, sizeof text, "%.6g", f.scale ? double(f.rate) / f.scale : 0.0);
  return text;
}

bool SameRate(const StreamFormats& a, const StreamFormats& b) {
  // Cross-multiplying compares the fractions exactly and without division: 25/1 equals 50/2
  // because 25 * 2 = 50 * 1. Two 32-bit factors always fit the 64-bit product.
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
  // Formats that agree on these four fields count as the same, whatever else they hold.
  return a.formatTag == b.formatTag && a.channels == b.channels &&
         a.samplesPerSec == b.samplesPerSec && a.bitsPerSample == b.bitsPerSample;
}

// The checks are independent, so the result lists all disagreements and not just the first; it is
// empty when the two can be mixed.
std::vector<std::string> Differences(const StreamFormats& a, const StreamFormats& b) {
  std::vector<std::string> found;
  auto differ = [&](const char* what, const std::string& x, const std::string& y) {
    found.push_back(std::string("the ") + what + " differ (" + x + " and " + y + ")");
  };
  if (!SameVideoCodec(a, b)) differ("video codecs", a.codeText, b.codeText);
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
  // The test for the first item comes before the test for the last, so a single item gets no
  // separator. Three items get none, ", " and " and ".
  for (size_t i = 0; i < items.size(); ++i)
    text += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
  return text;
}

}  // namespace

std::string MixRefusal(const std::vector<CAVIFile*>& movies) {
  CAVIFile* first = nullptr;
  std::optional<StreamFormats> reference;
  for (CAVIFile* movie : movies) {
    // Null pointers are skipped like movies whose video format cannot be read.
    std::optional<StreamFormats> formats = movie ? FormatsOf(*movie) : std::nullopt;
    if (!formats) continue;
    // The reference is the first movie with readable formats, which need not be the first in the
    // list. All later ones are compared with it and not with their neighbour.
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
