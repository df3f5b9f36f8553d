/*
 * Holds the table of encoders the program offers and the lookups and value checks that work on it.
 * BuildTable fills the entries from small builders, one for each kind of setting, and EncoderTable
 * keeps the single result, into which FindEncoderEntry and FindSetting return pointers. A user's
 * setting is looked up by its key and tested by CheckSettingValue against the kind and limits
 * stored here, while its target names the libavcodec option that finally receives it. Only
 * EncoderInstalled asks libavcodec what is really present.
 */
#include "codec/encoder_table.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <optional>

#include "avi/number_text.h"

namespace zembrel {

namespace {

// Both limits are inclusive. The default is text like the values users give, and nothing here
// tests it against the limits.
EncoderSetting Integer(std::string key, int min, int max, std::string target,
                       std::string defaultValue, std::string description) {
  EncoderSetting s;
  s.key = std::move(key);
  s.kind = SettingKind::kInteger;
  s.min = min;
  s.max = max;
  s.target = std::move(target);
  s.defaultValue = std::move(defaultValue);
  s.description = std::move(description);
  return s;
}

// The choices are passed on word for word, so each must be a name the target option itself
// understands.
EncoderSetting Choice(std::string key, std::vector<std::string> choices, std::string target,
                      std::string defaultValue, std::string description) {
  EncoderSetting s;
  s.key = std::move(key);
  s.kind = SettingKind::kChoice;
  s.choices = std::move(choices);
  s.target = std::move(target);
  s.defaultValue = std::move(defaultValue);
  s.description = std::move(description);
  return s;
}

// The target is either a plain option, set to 0 or 1, or "option=flag", which switches one flag
// and leaves its neighbours alone.
EncoderSetting Switch(std::string key, std::string target, std::string defaultValue,
                      std::string description) {
  EncoderSetting s;
  s.key = std::move(key);
  s.kind = SettingKind::kSwitch;
  s.target = std::move(target);
  s.defaultValue = std::move(defaultValue);
  s.description = std::move(description);
  return s;
}

// BuildTable copies this list at run time, so EncoderTable must not be called from another source
// file's static initialiser, which may run before the list is constructed.
const std::vector<std::string> kCompare = {"sad", "sse",  "satd", "dct",  "psnr", "bit",
                                           "rd",  "zero", "vsad", "vsse", "nsse"};

// The settings of libavcodec's own MPEG-4 family encoders.
std::vector<EncoderSetting> MpegVideoSettings() {
  // The last three switches share the one option mpv_flags. Each is written with a plus or minus
  // sign, so setting one does not undo another.
  return {
      Integer("qmin", 1, 31, "qmin", "2", "smallest quantiser the rate control uses"),
      Integer("qmax", 1, 31, "qmax", "31", "largest quantiser the rate control uses"),
      Choice("mbd", {"simple", "bits", "rd"}, "mbd", "simple",
             "macroblock decision: by a comparison, by fewest bits, or by rate-distortion"),
      Choice("motion_est", {"zero", "epzs", "xone"}, "motion_est", "epzs",
             "motion search: none, EPZS, or X1"),
      Integer("dia_size", -9, 9, "dia_size", "0", "motion search diamond size and shape"),
      Integer("last_pred", 0, 16, "last_pred", "0", "motion predictors from the previous frame"),
      Choice("cmp", kCompare, "cmp", "sad", "full-pel motion search compare function"),
      Choice("subcmp", kCompare, "subcmp", "sad", "sub-pel motion search compare function"),
      Integer("me_range", 0, 1024, "me_range", "0", "motion vector range limit (0: none)"),
      Integer("trellis", 0, 1, "trellis", "0", "trellis quantisation"),
      Switch("cbp_rd", "mpv_flags=cbp_rd", "0",
             "rate-distortion coded block pattern (needs trellis)"),
      Switch("qp_rd", "mpv_flags=qp_rd", "0",
             "rate-distortion quantiser per macroblock (needs mbd=rd)"),
      Switch("naq", "mpv_flags=naq", "0", "normalise adaptive quantisation"),
  };
}

std::vector<EncoderSetting> Mpeg4Settings() {
  // Extends the common list rather than repeating it, so a setting added there appears for mpeg4
  // as well. The two switches here toggle bits of the general "flags" option.
  std::vector<EncoderSetting> s = MpegVideoSettings();
  s.push_back(Switch("mv4", "flags=mv4", "0", "four motion vectors per macroblock"));
  s.push_back(Switch("qpel", "flags=qpel", "0", "quarter-pel motion compensation"));
  s.push_back(
      Integer("mpeg_quant", 0, 1, "mpeg_quant", "0", "MPEG quantiser matrices instead of H.263"));
  return s;
}

// Scene-change detection would add key frames the caller did not ask for.
const std::vector<std::pair<std::string, std::string>> kMpegVideoFixed = {
    {"sc_threshold", "1000000000"}};

// Entries are filled by position, in the order of EncoderEntry's fields: a field inserted in the
// struct shifts every value after it. Entries that stop before the last field leave evenSize
// false.
std::vector<EncoderEntry> BuildTable() {
  std::vector<EncoderEntry> t;
  // With no options given, this entry yields quantiser 4 and a key frame distance of 600, which
  // ConfigureEncoder takes whenever keyInterval is not positive.
  t.push_back({"msmpeg4",
               "MPEG-4 Microsoft variant version 3 (DivX ;-) 3.11)",
               {"DIV3", "DIV4", "MP43"},
               "yuv420p",
               RateControl::kQuantiser,
               4,
               600,
               kMpegVideoFixed,
               MpegVideoSettings()});
  t.push_back({"msmpeg4v2",
               "MPEG-4 Microsoft variant version 2",
               {"MP42", "DIV2"},
               "yuv420p",
               RateControl::kQuantiser,
               4,
               600,
               kMpegVideoFixed,
               MpegVideoSettings()});
  t.push_back({"mpeg4",
               "MPEG-4 ASP (DivX 4/5, Xvid compatible)",
               {"FMP4", "DX50", "XVID", "DIVX"},
               "yuv420p",
               RateControl::kQuantiser,
               4,
               600,
               kMpegVideoFixed,
               Mpeg4Settings()});
  // 1 << 30 is 1073741824 frames, in practice no limit, so without a keyInterval the distance
  // hardly ever forces a key frame. The closing true sets evenSize.
  t.push_back(
      {"libxvid",
       "MPEG-4 ASP by Xvid",
       {"XVID", "DX50", "DIVX", "FMP4"},
       "yuv420p",
       RateControl::kQuantiser,
       4,
       1 << 30,
       {},
       {
           Integer("qmin", 1, 31, "qmin", "2", "smallest quantiser the rate control uses"),
           Integer("qmax", 1, 31, "qmax", "31", "largest quantiser the rate control uses"),
           Integer("me_quality", 0, 6, "me_quality", "4", "motion search effort"),
           Switch("mv4", "flags=mv4", "0", "four motion vectors per macroblock"),
           Switch("qpel", "flags=qpel", "0", "quarter-pel motion compensation"),
           Integer("gmc", 0, 1, "gmc", "0", "global motion compensation"),
           Integer("trellis", 0, 1, "trellis", "0", "trellis quantisation"),
           Integer("lumi_aq", 0, 1, "lumi_aq", "0", "luminance masking"),
           Integer("variance_aq", 0, 1, "variance_aq", "0", "variance adaptive quantisation"),
           Choice("mbd", {"simple", "bits", "rd"}, "mbd", "simple",
                  "macroblock decision (rd: Xvid's rate-distortion modes)"),
       },
       true});
  // Lookahead, and macroblock tree which depends on it, would make x264 collect frames before
  // giving out the first sample; a scene threshold of 0 stops key frames at cuts. libx264 applies
  // preset and tune first when it opens and explicit options after them, so these hold even with a
  // slow preset chosen.
  t.push_back(
      {"libx264",
       "H.264 by x264",
       {"H264", "X264"},
       "yuv420p",
       RateControl::kCrf,
       23,
       1 << 30,
       // Variable frame rate input makes x264 wait for the next frame's time.
       {{"rc-lookahead", "0"},
        {"mbtree", "0"},
        {"sc_threshold", "0"},
        {"x264-params", "sync-lookahead=0:force-cfr=1"}},
       {
           Choice("preset",
                  {"ultrafast", "superfast", "veryfast", "faster", "fast", "medium", "slow",
                   "slower", "veryslow", "placebo"},
                  "preset", "medium", "x264 speed against size"),
           Choice("tune",
                  {"film", "animation", "grain", "stillimage", "psnr", "ssim", "fastdecode"},
                  "tune", "", "x264 tuning for a kind of picture"),
           Choice("profile", {"baseline", "main", "high"}, "profile", "", "H.264 profile"),
           Integer("refs", 1, 16, "refs", "3", "reference frames"),
           Choice("motion_est", {"dia", "hex", "umh", "esa", "tesa"}, "motion-est", "hex",
                  "motion search method"),
           Integer("subq", 0, 11, "subq", "7", "sub-pel motion search quality"),
           Integer("trellis", 0, 2, "trellis", "1", "trellis quantisation"),
       },
       true});
  // The "j" pixel format is full-range YUV, as JPEG uses. Every picture is coded by itself, so the
  // distance of 600 has no effect on the stream.
  t.push_back({"mjpeg",
               "Motion JPEG (every frame a key frame)",
               {"MJPG"},
               "yuvj420p",
               RateControl::kQuantiser,
               3,
               600,
               {},
               {
                   Integer("qmin", 1, 31, "qmin", "2", "smallest quantiser the rate control uses"),
                   Integer("qmax", 1, 31, "qmax", "31", "largest quantiser the rate control uses"),
                   Choice("huffman", {"default", "optimal"}, "huffman", "optimal",
                          "Huffman tables: the standard ones or optimal per frame"),
               }});
  // With kNone, ConfigureRate returns before it looks at bitrate or quality, so the default
  // quality of 0 is never applied.
  t.push_back({"huffyuv",
               "HuffYUV, lossless RGB (every frame a key frame)",
               {"HFYU"},
               "rgb24",
               RateControl::kNone,
               0,
               0,
               {},
               {Choice("pred", {"left", "plane"}, "pred", "left", "pixel prediction")}});
  // FFV1 makes a frame key only on its own schedule, so every frame is one.
  t.push_back(
      {"ffv1",
       "FFV1, lossless RGB (every frame a key frame)",
       {"FFV1"},
       "bgr0",
       RateControl::kNone,
       0,
       0,
       {{"g", "1"}, {"threads", "1"}},
       {
           Choice("coder", {"rice", "range_def", "range_tab"}, "coder", "rice", "entropy coder"),
           Integer("context", 0, 1, "context", "0", "larger context model"),
           Integer("slicecrc", 0, 1, "slicecrc", "0", "checksum per slice"),
       }});
  // The empty FourCC list marks uncompressed output. With no settings listed, FindSetting returns
  // null for every key, and ConfigureEncoder refuses any user setting as unknown.
  t.push_back(
      {"rawvideo", "uncompressed 24-bit RGB", {}, "bgr24", RateControl::kNone, 0, 0, {}, {}});
  return t;
}

// For the error messages: {"rice", "range_def"} gives "rice, range_def".
std::string Join(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& item : items) out += (out.empty() ? "" : ", ") + item;
  return out;
}

}  // namespace

// Built on the first call, once even if several threads arrive together, and never changed
// afterwards. Pointers to its entries and settings therefore stay valid while the program runs.
const std::vector<EncoderEntry>& EncoderTable() {
  static const std::vector<EncoderEntry> table = BuildTable();
  return table;
}

// The name must match exactly, including case. Null means the table does not list the encoder; a
// found entry does not mean libavcodec can supply it, which EncoderInstalled tells.
const EncoderEntry* FindEncoderEntry(const std::string& encoder) {
  for (const EncoderEntry& entry : EncoderTable()) {
    if (entry.encoder == encoder) return &entry;
  }
  return nullptr;
}

// Xvid's samples after a key frame differ with the frames before it, and
// x264's rate control carries from frame to frame.
bool EncodesAfreshFromKeyFrames(const std::string& encoder) {
  // An encoder added to the table counts as unable until its name is added here too.
  static const std::vector<std::string> afresh = {"msmpeg4", "msmpeg4v2", "mpeg4",   "mjpeg",
                                                  "huffyuv", "ffv1",      "rawvideo"};
  return std::find(afresh.begin(), afresh.end(), encoder) != afresh.end();
}

// External encoders such as libx264 are optional when libavcodec is built, so presence has to be
// asked at run time.
bool EncoderInstalled(const std::string& encoder) {
  return avcodec_find_encoder_by_name(encoder.c_str()) != nullptr;
}

// Searches by the user's key, not the target: libx264's "motion_est" reaches the option
// "motion-est". The pointer refers into `entry` and lives no longer than it does.
const EncoderSetting* FindSetting(const EncoderEntry& entry, const std::string& key) {
  for (const EncoderSetting& setting : entry.settings) {
    if (setting.key == key) return &setting;
  }
  return nullptr;
}

Status CheckSettingValue(const EncoderSetting& setting, const std::string& value) {
  switch (setting.kind) {
    case SettingKind::kInteger: {
      std::optional<int64_t> number = ReadInteger(value);
      // The test for a missing number must come first, since the comparisons read it. For qmax, 31
      // passes and 32 is refused.
      if (!number || *number < setting.min || *number > setting.max) {
        return Status::Error(setting.key + " must be a whole number " +
                             std::to_string(setting.min) + ".." + std::to_string(setting.max) +
                             ": '" + value + "'");
      }
      return Status::Ok();
    }
    case SettingKind::kChoice:
      if (std::find(setting.choices.begin(), setting.choices.end(), value) ==
          setting.choices.end()) {
        return Status::Error(setting.key + " must be one of " + Join(setting.choices) + ": '" +
                             value + "'");
      }
      return Status::Ok();
    case SettingKind::kSwitch:
      // ApplySetting takes anything but "1" as off for a flag, so a value like "yes" has to be
      // refused here or it would quietly switch the flag off.
      if (value != "0" && value != "1") {
        return Status::Error(setting.key + " must be 0 or 1: '" + value + "'");
      }
      return Status::Ok();
  }
  // Reached only if `kind` holds none of the enumerators, as each case above returns.
  return Status::Ok();
}

}  // namespace zembrel
