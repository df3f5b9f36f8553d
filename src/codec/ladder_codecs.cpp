#include "codec/ladder_codecs.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>

#include "avi/fourcc.h"
#include "codec/encoder_table.h"
#include "codec/fourcc_table.h"

namespace zembrel {

namespace {

// The encoders whose forced key frames the tests splice across rungs.
// msmpeg4 and libxvid make no B-frames here, so a key frame is an intra
// picture that nothing after it looks behind.
const std::vector<std::string> kLadderEncoders = {"msmpeg4", "libxvid", "libx264"};

uint32_t FourCCOf(const CompressionOptions& options) {
  if (options.fourcc != 0) return options.fourcc;
  const EncoderEntry* entry = FindEncoderEntry(options.encoder);
  return entry && !entry->fourccs.empty() ? TextToFourCC(entry->fourccs.front()) : 0;
}

// A scene leans on its key frame for seconds: two steps finer there, and a
// key frame every 5 seconds for a finer choice, gave the DIV3 ladder 0.3 dB
// more at equal bytes on average over the movies of `make bench`. x264 sets
// its key frames' quantizer itself and lost 0.1 dB by the shorter distance.
constexpr int kDefaultKeyOffset = 2;
constexpr double kDefaultKeySeconds = 5;
constexpr double kDefaultKeySecondsOwnRate = 10;

bool TakesKeyOffset(const CompressionOptions& codec) {
  const EncoderEntry* entry = FindEncoderEntry(codec.encoder);
  return entry && entry->rate == RateControl::kQuantiser;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> CleanKeyFrameSettings(const std::string& encoder) {
  if (encoder == "libx264") {
    return {{"forced-idr", "1"},
            {"x264-params", "sync-lookahead=0:force-cfr=1:repeat-headers=1:open-gop=0"}};
  }
  return {};
}

Status CheckLadderCodec(const CompressionOptions& options, int keyIntervalFrames, int keyOffset) {
  const std::string& encoder = options.encoder;
  if (std::find(kLadderEncoders.begin(), kLadderEncoders.end(), encoder) == kLadderEncoders.end()) {
    return Status::Error("encoder " + encoder +
                         " cannot write a ladder: its key frames are not known to start a "
                         "stream of their own (a ladder takes msmpeg4, libxvid or libx264)");
  }
  if (!EncoderInstalled(encoder)) {
    return Status::Error("encoder " + encoder + " is not in this libavcodec");
  }
  if (options.bitrateKbps > 0) {
    return Status::Error("a ladder's rungs differ only in quantizer: leave bitrate out of " +
                         encoder + "'s options");
  }
  if (options.quality > 0) {
    return Status::Error("the rungs' quantizers come from --quantizers: leave quality out of " +
                         encoder + "'s options");
  }
  if (options.keyInterval > 0) {
    return Status::Error("the ladder places the key frames itself: leave keyint out of " + encoder +
                         "'s options");
  }
  const EncoderEntry* entry = FindEncoderEntry(encoder);
  if (keyOffset > 0 && entry && entry->rate != RateControl::kQuantiser) {
    return Status::Error("encoder " + encoder +
                         " sets its key frames' quantizer itself: it takes no key-frame offset");
  }
  if (entry && entry->maxKeyInterval > 0 && keyIntervalFrames > entry->maxKeyInterval) {
    return Status::Error("encoder " + encoder + " makes a key frame of its own every " +
                         std::to_string(entry->maxKeyInterval) +
                         " frames: the key-frame distance of " + std::to_string(keyIntervalFrames) +
                         " frames is too long for it");
  }
  return Status::Ok();
}

CompressionOptions RungOptions(const CompressionOptions& ladder, int quantizer, int keyOffset) {
  CompressionOptions rung = ladder;
  rung.quality = quantizer;
  rung.keyQualityOffset = keyOffset;
  rung.cleanKeyFrames = true;
  return rung;
}

double DefaultLadderKeySeconds(const CompressionOptions& codec) {
  return TakesKeyOffset(codec) ? kDefaultKeySeconds : kDefaultKeySecondsOwnRate;
}

int DefaultLadderKeyOffset(const CompressionOptions& codec) {
  return TakesKeyOffset(codec) ? kDefaultKeyOffset : 0;
}

std::string DecoderOf(const CompressionOptions& options) {
  int id = CodecIdForFourCC(FourCCOf(options));
  if (id == AV_CODEC_ID_NONE) return "";
  const AVCodec* decoder = avcodec_find_decoder(AVCodecID(id));
  return decoder ? decoder->name : avcodec_get_name(AVCodecID(id));
}

}  // namespace zembrel
