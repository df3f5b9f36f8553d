/*
 * Checks a video or audio stream's seconds per sample (scale / rate) and total length against the
 * limits, and replaces a timing that breaks them with one derived from the main header or the wave
 * format. The replacement must pass the same check; otherwise the stream is emptied.
 */
#include "avi/reader_timing.h"

#include <cstdio>

#include "avi/fourcc.h"

namespace zembrel {
namespace {

struct Timing {
  uint32_t scale = 0;
  uint32_t rate = 0;
};

// Six significant digits keep huge values short: 4294967295 becomes "4.29497e+09 s".
std::string SecondsText(double seconds) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6g s", seconds);
  return text;
}

// The timing the stream's other headers give, or none (rate 0).
Timing TimingFromFormats(const AviStreamData& data, const AviMainHeader& main) {
  if (data.info.fccType == fourcc::kVids) {
    // 40000 microseconds give 40000/1000000, or 0.04 s a frame.
    if (main.microSecPerFrame > 0) return {main.microSecPerFrame, 1000000};
    return {1, 25};
  }
  Result<WaveFormat> wave = ParseWaveFormat(data.format);
  if (!wave || wave->blockAlign == 0) return {};
  // Fixed-size samples are blocks; otherwise each chunk is a block of
  // samples at the sample rate (MP3 writes its frame's samples there).
  if (data.info.sampleSize > 0) return {wave->blockAlign, wave->avgBytesPerSec};
  // An MP3 block of 1152 at 44100 Hz lasts about 0.026 s.
  return {wave->blockAlign, wave->samplesPerSec};
}

}  // namespace

bool PlausibleTiming(uint32_t scale, uint32_t rate, uint64_t length) {
  if (rate == 0) return true;
  double sample = double(scale == 0 ? 1 : scale) / double(rate);
  return sample <= kMaxSampleSeconds && sample * double(length) <= kMaxStreamSeconds;
}

void MendStreamTiming(AviStreamData& data, const AviMainHeader& main, size_t number,
                      std::vector<std::string>& warnings) {
  AviStreamInfo& info = data.info;
  bool video = info.fccType == fourcc::kVids;
  if (!video && info.fccType != fourcc::kAuds) return;
  if (PlausibleTiming(info.scale, info.rate, info.length)) return;
  // The rate is not 0 here, since PlausibleTiming accepts that.
  double sample = double(info.scale == 0 ? 1 : info.scale) / double(info.rate);
  std::string what = "stream " + std::to_string(number) + ": the header's timing (scale " +
                     std::to_string(info.scale) + ", rate " + std::to_string(info.rate) +
                     ") makes " + (video ? "a frame" : "a sample") + " last " +
                     SecondsText(sample) + " and the stream " +
                     SecondsText(sample * double(info.length)) + ", which no movie has; ";
  Timing mended = TimingFromFormats(data, main);
  // Rate 0 is tested apart because PlausibleTiming would let it through.
  if (mended.rate > 0 && PlausibleTiming(mended.scale, mended.rate, info.length)) {
    info.scale = mended.scale;
    info.rate = mended.rate;
    warnings.push_back(what + "taken as scale " + std::to_string(info.scale) + ", rate " +
                       std::to_string(info.rate) + " instead");
    return;
  }
  warnings.push_back(what + "its samples are not read");
  // Read before the index is replaced, as the empty one is finalised with the same sample size;
  // the length then goes to 0 to agree with it.
  uint32_t sampleSize = data.index.SampleSize();
  data.index = AviStreamIndex();
  data.index.Finalize(sampleSize);
  info.length = 0;
}

}  // namespace zembrel
