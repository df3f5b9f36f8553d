/*
 * Prepares a movie's audio track for an AVI: the stream header, the wave format bytes and the
 * data. Open runs Describe, which reads only the stream's parameters, chooses between copying and
 * encoding, and fills the header and format. The data comes with Load, which runs Copy or Encode
 * once; until then SampleCount and Bytes see an empty stream. header_.sampleSize decides how the
 * data is addressed: above 0 a sample is a block of that many bytes, at 0 it is one chunk whose
 * end is in chunkEnds_.
 */
#include "codec/avi_audio.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <algorithm>

#include "avi/fourcc.h"
#include "avi/number_text.h"
#include "codec/demuxed_frame_source.h"
#include "codec/libav.h"

namespace zembrel {
namespace {

constexpr uint16_t kWaveFormatMp3 = 0x55;
constexpr uint16_t kWaveFormatAc3 = 0x2000;

// Low byte first, as RIFF files need it whatever the machine's byte order: 0x2000 becomes 00 20.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// Writes the fields in WAVEFORMATEX order, without padding. The size field before `extra` counts
// only the extra bytes and is written even when there are none.
std::vector<uint8_t> WaveFormatBytes(uint16_t tag, int channels, int rate, uint32_t bytesPerSec,
                                     int blockAlign, int bits, std::span<const uint8_t> extra) {
  std::vector<uint8_t> out;
  Put16(out, tag);
  Put16(out, uint32_t(channels));
  Put32(out, uint32_t(rate));
  Put32(out, bytesPerSec);
  Put16(out, uint32_t(blockAlign));
  Put16(out, uint32_t(bits));
  Put16(out, uint32_t(extra.size()));
  out.insert(out.end(), extra.begin(), extra.end());
  return out;
}

// MPEGLAYER3WAVEFORMAT, as ffmpeg writes it into AVIs.
std::vector<uint8_t> Mp3Format(int channels, int rate, int kbps, int frameSize) {
  std::vector<uint8_t> extra;
  Put16(extra, 1);  // MPEGLAYER3_ID_MPEG
  Put32(extra, 2);  // MPEGLAYER3_FLAG_PADDING_OFF
  // Bytes in one frame, rounded down: 1152 samples at 128 kbit/s and 44100 Hz give 144 * 128 *
  // 1000 / 44100 = 417.
  Put16(extra, uint32_t(frameSize / 8 * kbps * 1000 / rate));
  Put16(extra, 1);
  Put16(extra, 1393);
  // One kbit/s is 125 bytes a second, so 128 kbit/s become 16000.
  return WaveFormatBytes(kWaveFormatMp3, channels, rate, uint32_t(kbps) * 125, frameSize, 0, extra);
}

// The rates libmp3lame encodes; others become the nearest one above, or 48 kHz.
int Mp3Rate(int rate) {
  // The list must stay in rising order, since the first rate that is high enough wins: 44056
  // becomes 44100, while 96000 falls through to 48000.
  for (int r : {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000}) {
    if (rate <= r) return r;
  }
  return 48000;
}

bool IsCopiedPcm(AVCodecID id) {
  return id == AV_CODEC_ID_PCM_U8 || id == AV_CODEC_ID_PCM_S16LE || id == AV_CODEC_ID_PCM_S24LE ||
         id == AV_CODEC_ID_PCM_S32LE;
}

// One sample lasts scale / rate seconds: an MP3 frame with 1152 and 44100 about 26 ms, a PCM block
// with scale 1 a single sampling period.
AviStreamInfo AudioHeader(uint32_t scale, uint32_t rate, uint32_t sampleSize) {
  AviStreamInfo info;
  info.fccType = fourcc::kAuds;
  info.scale = scale;
  info.rate = rate;
  info.sampleSize = sampleSize;
  info.quality = -1;
  return info;
}

int FindAudioStream(const AVFormatContext& format) {
  return av_find_best_stream(const_cast<AVFormatContext*>(&format), AVMEDIA_TYPE_AUDIO, -1, -1,
                             nullptr, 0);
}

}  // namespace

Result<AudioOptions> ParseAudioOptions(const std::string& text) {
  AudioOptions options;
  if (text == "copy") {
    options.choice = AudioChoice::kCopy;
  } else if (text == "pcm") {
    options.choice = AudioChoice::kPcm;
  } else if (text == "mp3") {
    options.choice = AudioChoice::kMp3;
  } else if (text.rfind("mp3:bitrate=", 0) == 0) {
    options.choice = AudioChoice::kMp3;
    // 12 is the length of "mp3:bitrate=". Plain "mp3" leaves the bitrate at the default of
    // AudioOptions.
    std::string number = text.substr(12);
    std::optional<int64_t> kbps = ReadInteger(number);
    if (!kbps || *kbps < 32 || *kbps > 320)
      return Status::Error("an MP3 bitrate is 32 to 320 kbit/s, not " + number);
    options.mp3Kbps = int(*kbps);
  } else {
    return Status::Error("--audio is copy, pcm, mp3 or mp3:bitrate=K, not " + text);
  }
  return options;
}

bool AviCarriesWell(uint16_t formatTag) {
  return formatTag == kWaveFormatPcm || formatTag == kWaveFormatMp3 || formatTag == kWaveFormatAc3;
}

AviAudio::~AviAudio() = default;

Result<std::shared_ptr<AviAudio>> AviAudio::Open(const std::string& path,
                                                 const AudioOptions& options) {
  std::shared_ptr<AviAudio> audio(new AviAudio());
  Status s = audio->Describe(path, options);
  if (!s) return s;
  // A movie without audio is no error: the result succeeds but holds a null pointer, so callers
  // must test both.
  if (audio->streamIndex_ < 0) return std::shared_ptr<AviAudio>();
  return audio;
}

// The header and format the stream will have, from the stream information.
Status AviAudio::Describe(const std::string& path, const AudioOptions& options) {
  path_ = path;
  options_ = options;
  auto opened = OpenDemuxer(path);
  if (!opened) return opened.status();
  streamIndex_ = FindAudioStream(**opened);
  if (streamIndex_ < 0) return Status::Ok();
  const AVCodecParameters& p = *(*opened)->streams[streamIndex_]->codecpar;
  std::string codec = avcodec_get_name(p.codec_id);
  sampleRate_ = p.sample_rate;
  channels_ = p.ch_layout.nb_channels;
  if (sampleRate_ <= 0 || channels_ <= 0)
    return Status::Error("its " + codec + " audio names no sample rate or channels");
  bool carried =
      IsCopiedPcm(p.codec_id) || p.codec_id == AV_CODEC_ID_MP3 || p.codec_id == AV_CODEC_ID_AC3;
  if (options.choice == AudioChoice::kCopy && !carried) {
    return Status::Error("its " + codec +
                         " audio cannot be copied into an AVI; --audio mp3 or pcm converts it");
  }
  // With kAuto, a codec the AVI can carry is copied and any other becomes MP3. A kCopy that cannot
  // be done has already failed above, so it never turns into an encoding.
  encode_ = options.choice == AudioChoice::kPcm || options.choice == AudioChoice::kMp3 ||
            (options.choice == AudioChoice::kAuto && !carried);
  toPcm_ = options.choice == AudioChoice::kPcm;
  if (encode_ && !avcodec_find_decoder(p.codec_id))
    return Status::Error("this FFmpeg has no decoder for its audio (" + codec + ")");
  // Converted audio has at most two channels; copied audio keeps its own number.
  int outChannels = std::min(channels_, 2);
  if (toPcm_) {
    // 16-bit samples take 2 bytes per channel: stereo gives blocks of 4 bytes, at 44100 Hz 176400
    // bytes a second.
    int block = outChannels * 2;
    header_ = AudioHeader(1, uint32_t(sampleRate_), uint32_t(block));
    format_ = WaveFormatBytes(kWaveFormatPcm, outChannels, sampleRate_,
                              uint32_t(sampleRate_ * block), block, 16, {});
    description_ = codec + " audio converted to 16-bit PCM";
  } else if (encode_) {
    if (!avcodec_find_encoder_by_name("libmp3lame"))
      return Status::Error("this FFmpeg has no MP3 encoder (libmp3lame) for its " + codec +
                           " audio");
    mp3Kbps_ = options.mp3Kbps;
    int rate = Mp3Rate(sampleRate_);
    // MPEG-1 rates, from 32000 Hz, have 1152 samples in a Layer III frame; the lower rates have
    // 576.
    int frameSize = rate >= 32000 ? 1152 : 576;
    header_ = AudioHeader(uint32_t(frameSize), uint32_t(rate), 0);
    format_ = Mp3Format(outChannels, rate, mp3Kbps_, frameSize);
    description_ = codec + " audio encoded to MP3 at " + std::to_string(mp3Kbps_) + " kbit/s";
  } else if (p.codec_id == AV_CODEC_ID_MP3 || p.codec_id == AV_CODEC_ID_AC3) {
    bool mp3 = p.codec_id == AV_CODEC_ID_MP3;
    // Falls back to the usual frame length of the codec when the stream names none.
    int frameSize = p.frame_size > 0 ? p.frame_size : (mp3 ? 1152 : 1536);
    // The division gives 0 when the bit rate is not known; the format then names 32 kbit/s, not 0.
    int kbps = int(std::max<int64_t>(p.bit_rate / 1000, 32));
    header_ = AudioHeader(uint32_t(frameSize), uint32_t(sampleRate_), 0);
    format_ = mp3 ? Mp3Format(channels_, sampleRate_, kbps, frameSize)
                  : WaveFormatBytes(kWaveFormatAc3, channels_, sampleRate_, uint32_t(kbps) * 125, 1,
                                    0, {});
    description_ = codec + " audio copied";
  } else {
    int bits =
        p.bits_per_coded_sample > 0 ? p.bits_per_coded_sample : av_get_bits_per_sample(p.codec_id);
    // Bytes for one sample of all channels: 24-bit stereo gives 2 * 24 / 8 = 6.
    int block = channels_ * bits / 8;
    if (block <= 0) return Status::Error("its " + codec + " audio has no sample size");
    header_ = AudioHeader(1, uint32_t(sampleRate_), uint32_t(block));
    format_ = WaveFormatBytes(kWaveFormatPcm, channels_, sampleRate_,
                              uint32_t(sampleRate_) * uint32_t(block), block, bits, {});
    description_ = codec + " audio copied";
  }
  return Status::Ok();
}

Status AviAudio::Load() const {
  // The data is made on the first call only. Threads that call meanwhile wait for it, and later
  // calls get the same status, so a failure is not tried again.
  std::call_once(loaded_, [this] {
    loadStatus_ = Make();
    if (!loadStatus_) {
      // Drops what was read before the failure, so that half a track cannot pass for a whole one.
      bytes_.clear();
      chunkEnds_.clear();
    }
  });
  return loadStatus_;
}

Status AviAudio::Make() const { return encode_ ? Encode() : Copy(); }

int64_t AviAudio::SampleCount() const {
  if (header_.sampleSize > 0) return int64_t(bytes_.size() / header_.sampleSize);
  return int64_t(chunkEnds_.size());
}

std::span<const uint8_t> AviAudio::Bytes(int64_t first, int64_t end) const {
  // Ranges outside the stream are cut to it, and an empty or reversed one gives an empty span.
  first = std::max<int64_t>(first, 0);
  end = std::min(end, SampleCount());
  if (first >= end) return {};
  size_t from = 0;
  size_t to = 0;
  if (header_.sampleSize > 0) {
    from = size_t(first) * header_.sampleSize;
    to = size_t(end) * header_.sampleSize;
  } else {
    // A chunk starts where the one before it ends. With chunk ends 100, 250 and 400, samples 1 to
    // 3 (end excluded) are bytes 100 to 400.
    from = first == 0 ? 0 : size_t(chunkEnds_[size_t(first - 1)]);
    to = size_t(chunkEnds_[size_t(end - 1)]);
  }
  // The span points into bytes_, so it must not be used after this object is gone.
  return std::span<const uint8_t>(bytes_).subspan(from, to - from);
}

// The packets as they are: whole blocks of PCM, or one chunk per frame.
Status AviAudio::Copy() const {
  // Opened again, because the demuxer Describe used was closed when it returned.
  auto opened = OpenDemuxer(path_, streamIndex_);
  if (!opened) return opened.status();
  libav::PacketPtr packet(av_packet_alloc());
  if (!packet) return Status::Error("out of memory for a packet");
  for (;;) {
    libav::ClearLastLogLine();
    int r = av_read_frame(opened->get(), packet.get());
    if (r == AVERROR_EOF) break;
    if (r < 0) return Status::Error("its audio cannot be read: " + libav::ErrorText(r));
    if (packet->stream_index == streamIndex_ && packet->size > 0) {
      bytes_.insert(bytes_.end(), packet->data, packet->data + packet->size);
      chunkEnds_.push_back(int64_t(bytes_.size()));
    }
    // Packets of other streams are released too, since av_read_frame does not free what the packet
    // still holds.
    av_packet_unref(packet.get());
  }
  // PCM must end on a whole block: with blocks of 4 bytes, 10 bytes are cut to 8.
  if (header_.sampleSize > 0)
    bytes_.resize(bytes_.size() / header_.sampleSize * header_.sampleSize);
  return Status::Ok();
}

}  // namespace zembrel
