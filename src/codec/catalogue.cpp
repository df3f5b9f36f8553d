#include "codec/catalogue.h"

#include "codec/encoder_table.h"

namespace zembrel {

namespace {

// The generic keys an encoder takes, as the dialog shows them.
void AddGenericOptions(const EncoderEntry& entry, std::vector<CodecOptionInfo>& options) {
  if (!entry.fourccs.empty()) {
    options.push_back({"fourcc", entry.fourccs.front(), "FourCC written into the file"});
  }
  if (entry.rate == RateControl::kNone) return;
  options.push_back({"bitrate", "", "average bitrate in kbit/s (instead of quality)"});
  options.push_back({"quality", std::to_string(entry.defaultQuality),
                     entry.rate == RateControl::kCrf
                         ? "constant rate factor, 1 best .. 31 (when no bitrate)"
                         : "fixed quantiser, 1 best .. 31 (when no bitrate)"});
  options.push_back({"keyint", "0", "largest key-frame distance (0: only the frames marked key)"});
}

}  // namespace

std::vector<CodecInfo> AvailableCodecs() {
  std::vector<CodecInfo> codecs;
  for (const EncoderEntry& entry : EncoderTable()) {
    if (!EncoderInstalled(entry.encoder)) continue;
    CodecInfo info{entry.encoder, entry.description, entry.fourccs, {}};
    AddGenericOptions(entry, info.options);
    for (const EncoderSetting& s : entry.settings) {
      info.options.push_back({s.key, s.defaultValue, s.description});
    }
    codecs.push_back(std::move(info));
  }
  return codecs;
}

// Both write the DivX ;-) 3 bitstream, so the two movies join into one file.
// The low-motion encoding spends few bits: calm pictures predict well, so a
// wide quantiser range at a low bitrate keeps them clean, and a simple motion
// search is enough. The fast-motion encoding gets a higher bitrate, a narrow
// quantiser range so detail survives, rate-distortion macroblock decisions,
// SATD comparisons, a larger search and trellis quantisation for the large,
// quick motion. DIV4 is the FourCC DivX 3 used for its fast-motion codec.
const std::vector<CodecPreset>& CodecPresets() {
  static const std::vector<CodecPreset> presets = {
      {"Low-Motion",
       "DivX 3 (DIV3) for calm scenes: low bitrate, wide quantiser range, simple motion search",
       "msmpeg4:fourcc=DIV3:bitrate=900:qmin=3:qmax=31:mbd=simple:motion_est=epzs"},
      {"Fast-Motion",
       "DivX 3 (DIV4) for fast scenes: high bitrate, narrow quantiser range, rate-distortion "
       "decisions, wider motion search, trellis quantisation",
       "msmpeg4:fourcc=DIV4:bitrate=1800:qmin=2:qmax=16:mbd=rd:cmp=satd:subcmp=satd:dia_size=2:"
       "last_pred=2:trellis=1:cbp_rd=1"},
  };
  return presets;
}

}  // namespace zembrel
