#pragma once

// An original's audio as an AVI carries it. An AVI carries PCM, MP3 and AC3
// well: those are copied packet for packet. Other audio (AAC, Opus, Vorbis,
// ...) is decoded and encoded to MP3 (libmp3lame) once, so that LOW and FAST
// get the same bytes. The stream header and format are known on opening;
// the samples are made on the first Load.

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "avi/status.h"
#include "avi/structs.h"

namespace zembrel {

// What becomes of the original's audio: `kAuto` copies what an AVI carries
// well and encodes the rest to MP3.
enum class AudioChoice { kAuto, kCopy, kPcm, kMp3 };
struct AudioOptions {
  AudioChoice choice = AudioChoice::kAuto;
  int mp3Kbps = 192;
};
// "copy", "pcm", "mp3" or "mp3:bitrate=K" (K in kbit/s, 32 to 320).
Result<AudioOptions> ParseAudioOptions(const std::string& text);

// Whether an AVI carries audio of this wave format tag well.
bool AviCarriesWell(uint16_t formatTag);

class AviAudio {
 public:
  // The first audio stream of the file at `path` (any container FFmpeg
  // reads); none (null, no error) when it has no audio.
  static Result<std::shared_ptr<AviAudio>> Open(const std::string& path,
                                                const AudioOptions& options);
  ~AviAudio();

  const AviStreamInfo& header() const { return header_; }
  const std::vector<uint8_t>& format() const { return format_; }
  // Copied, or made by an encoder: said to the user once.
  bool encoded() const { return encode_; }
  const std::string& description() const { return description_; }

  // Makes the samples on the first call (thread-safe); the outcome is kept.
  Status Load() const;
  // Samples: blocks of header().sampleSize bytes, or, where that is 0, one
  // stored chunk each.
  int64_t SampleCount() const;
  // The bytes of samples [first, end), clipped to the stream.
  std::span<const uint8_t> Bytes(int64_t first, int64_t end) const;

 private:
  AviAudio() = default;
  Status Describe(const std::string& path, const AudioOptions& options);
  Status Make() const;
  Status Copy() const;
  Status Encode() const;

  std::string path_;
  int streamIndex_ = -1;
  AudioOptions options_;
  bool encode_ = false;
  bool toPcm_ = false;
  int sampleRate_ = 0;
  int channels_ = 0;
  int mp3Kbps_ = 192;
  AviStreamInfo header_;
  std::vector<uint8_t> format_;
  std::string description_;

  mutable std::once_flag loaded_;
  mutable Status loadStatus_;
  mutable std::vector<uint8_t> bytes_;
  mutable std::vector<int64_t> chunkEnds_;  // where each chunk ends in bytes_
};

}  // namespace zembrel
