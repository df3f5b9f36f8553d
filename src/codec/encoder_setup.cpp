/*
 * Turns an encoder's table entry and the user's compression options into fields and named options
 * of a libavcodec context that is not yet open. ConfigureEncoder works from the general to the
 * particular: common fields, rate control, the entry's fixed options, the clean key frame
 * settings, then the user's own, so a later write to the same option wins. A failed Status is
 * carried along and keeps further options from being written.
 */
#include "codec/encoder_setup.h"

#include "codec/ladder_codecs.h"
#include "codec/libav.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

namespace zembrel::libav {

namespace {

// The child search reaches the encoder's private options, such as crf, which the generic context
// does not have.
Status SetOption(AVCodecContext& context, const std::string& name, const std::string& value) {
  ClearLastLogLine();
  int r = av_opt_set(&context, name.c_str(), value.c_str(), AV_OPT_SEARCH_CHILDREN);
  if (r < 0) {
    return Status::Error("option " + name + "=" + value + " refused: " + ErrorText(r));
  }
  return Status::Ok();
}

// A switch's target "flags=mv4" becomes flags=+mv4 or flags=-mv4.
Status ApplySetting(AVCodecContext& context, const EncoderSetting& setting,
                    const std::string& value) {
  // Traced for "flags=mv4" with "1": eq is 5, so option "flags" gets "+mv4". The sign changes that
  // one flag; a bare "mv4" would replace the whole set. A target without '=' receives the "0" or
  // "1" itself.
  if (setting.kind != SettingKind::kSwitch) return SetOption(context, setting.target, value);
  size_t eq = setting.target.find('=');
  if (eq == std::string::npos) return SetOption(context, setting.target, value);
  std::string flag(value == "1" ? "+" : "-");
  flag += setting.target.substr(eq + 1);
  return SetOption(context, setting.target.substr(0, eq), flag);
}

Status ConfigureRate(const EncoderEntry& entry, const CompressionOptions& options,
                     AVCodecContext& context) {
  if (entry.rate == RateControl::kNone) return Status::Ok();
  // A bitrate wins over a quality. Widening before the multiplication keeps large rates from
  // overflowing int.
  if (options.bitrateKbps > 0) {
    context.bit_rate = int64_t(options.bitrateKbps) * 1000;
    return Status::Ok();
  }
  int quality = options.quality > 0 ? options.quality : entry.defaultQuality;
  if (entry.rate == RateControl::kCrf) return SetOption(context, "crf", std::to_string(quality));
  context.flags |= AV_CODEC_FLAG_QSCALE;
  // Lambda units, not quantiser steps: quality 4 becomes 118 * 4 = 472.
  context.global_quality = FF_QP2LAMBDA * quality;
  return Status::Ok();
}

}  // namespace

Status ConfigureEncoder(const EncoderEntry& entry, const CompressionOptions& options,
                        AVCodecContext& context) {
  // B-frames would make the encoder hold pictures back and emit them out of order.
  context.max_b_frames = 0;
  context.gop_size = options.keyInterval > 0 ? options.keyInterval : entry.maxKeyInterval;
  // Slices, not frames, in parallel: frame threads would hold frames back.
  context.thread_type = FF_THREAD_SLICE;
  // Zero lets libavcodec choose the number; an entry's fixed "threads" option, as ffv1 has,
  // replaces it below.
  context.thread_count = 0;
  Status s = ConfigureRate(entry, options, context);
  for (const auto& [name, value] : entry.fixed) {
    if (s) s = SetOption(context, name, value);
  }
  if (options.cleanKeyFrames) {
    for (const auto& [name, value] : CleanKeyFrameSettings(entry.encoder)) {
      if (s) s = SetOption(context, name, value);
    }
  }
  for (const auto& [key, value] : options.settings) {
    const EncoderSetting* setting = FindSetting(entry, key);
    if (!setting) return Status::Error("unknown option '" + key + "'");
    if (s) s = ApplySetting(context, *setting, value);
  }
  return s;
}

}  // namespace zembrel::libav
