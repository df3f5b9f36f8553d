// The catalogue lists what this libavcodec has, and every key it lists is one
// the encoder takes.

#include "codec/catalogue.h"

#include <gtest/gtest.h>

#include <set>

#include "avi/fourcc.h"
#include "codec/frame_encoder.h"
#include "support/test_support.h"

namespace zembrel {
namespace {

// Holds the encoder catalogue against two outside measures: what the ffmpeg program says it has,
// and whether real frames encode. Each name in kKnown is put to ffmpeg, and the catalogue must
// list it exactly when ffmpeg has it. Option values come from the parser's own refusal messages
// and go through ExpectEncodes, which parses, opens the encoder and encodes. An encoder added to
// the catalogue must be added to kKnown too, or the size check fails.
const char* const kKnown[] = {"msmpeg4", "msmpeg4v2", "mpeg4", "libxvid", "libx264",
                              "mjpeg",   "huffyuv",   "ffv1",  "rawvideo"};

// The exit code alone is not relied on; the help text must also name the encoder. The blank after
// the name ends it, so "msmpeg4" can't match "msmpeg4v2".
bool FfmpegHasEncoder(const std::string& name) {
  test::CommandResult r = test::Run("ffmpeg -hide_banner -h encoder=" + name);
  return r.exitCode == 0 && r.output.find("Encoder " + name + " ") != std::string::npos;
}

TEST(CodecCatalogue, ListsTheEncodersFfmpegHas) {
  std::set<std::string> listed;
  for (const CodecInfo& codec : AvailableCodecs()) listed.insert(codec.encoder);
  for (const char* name : kKnown) {
    EXPECT_EQ(listed.count(name) == 1, FfmpegHasEncoder(name)) << name;
  }
  // The loop above can't see a listed encoder that kKnown lacks; the size can. With 9 known names
  // and one that ffmpeg lacks, 8 must be listed.
  EXPECT_EQ(listed.size(),
            std::size(kKnown) -
                size_t(std::count_if(std::begin(kKnown), std::end(kKnown),
                                     [](const char* n) { return !FfmpegHasEncoder(n); })));
  EXPECT_EQ(listed.count("msmpeg4"), 1u) << "the presets need msmpeg4";
}

TEST(CodecCatalogue, EntriesAreComplete) {
  for (const CodecInfo& codec : AvailableCodecs()) {
    SCOPED_TRACE(codec.encoder);
    EXPECT_FALSE(codec.description.empty());
    // rawvideo must have no FourCC, and every other encoder at least one.
    EXPECT_EQ(codec.fourccs.empty(), codec.encoder == "rawvideo");
    std::set<std::string> keys;
    for (const CodecOptionInfo& option : codec.options) {
      EXPECT_TRUE(keys.insert(option.key).second) << option.key << " twice";
      EXPECT_FALSE(option.description.empty()) << option.key;
    }
    for (const std::string& fourcc : codec.fourccs) {
      auto parsed = ParseCompressionOptions(codec.encoder + ":fourcc=" + fourcc);
      EXPECT_TRUE(parsed.ok()) << parsed.message();
    }
  }
}

// 32 pixels of 3 bytes make rows of 96 bytes, a multiple of 4, so the rows need no padding and 32
// * 32 * 3 is the full picture size.
BitmapInfoHeader Input() {
  BitmapInfoHeader h;
  h.width = 32;
  h.height = 32;
  h.bitCount = 24;
  return h;
}

// Opens the encoder with `text` and encodes three frames.
void ExpectEncodes(const std::string& text) {
  SCOPED_TRACE(text);
  auto options = ParseCompressionOptions(text);
  ASSERT_TRUE(options.ok()) << options.message();
  auto encoder = FrameEncoder::Open(*options, Input(), 25);
  ASSERT_TRUE(encoder.ok()) << encoder.message();
  std::vector<uint8_t> pixels(32 * 32 * 3);
  for (int n = 0; n < 3; ++n) {
    // Adding 11 per frame makes the three pictures differ.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 3 + size_t(n) * 11);
    EncodedSample sample;
    Status s = (*encoder)->Encode(pixels, n == 0, sample);
    ASSERT_TRUE(s.ok()) << s.message();
    // Each call must give data at once; an encoder that holds frames back would fail here.
    EXPECT_FALSE(sample.data.empty());
  }
}

// Settings that only work with another one.
std::string Companion(const std::string& key) {
  // FFmpeg refuses cbp_rd without trellis and qp_rd without mbd=rd. Its default qmin is 2, so a
  // qmax of 1 would lie below it.
  if (key == "cbp_rd") return ":trellis=1";
  if (key == "qp_rd") return ":mbd=rd";
  if (key == "qmax") return ":qmin=1";
  return "";
}

TEST(CodecCatalogue, EveryListedValueIsTakenByItsEncoder) {
  for (const CodecInfo& codec : AvailableCodecs()) {
    for (const CodecOptionInfo& option : codec.options) {
      // These keys are covered elsewhere: fourcc in EntriesAreComplete, the other three in
      // GenericKeysEncode.
      if (option.key == "fourcc" || option.key == "bitrate" || option.key == "quality" ||
          option.key == "keyint") {
        continue;
      }
      // The values are cut out of the message text, so this test depends on its wording: "whole
      // number ", "one of ", ".." and the colon that ends the list.
      auto probe = ParseCompressionOptions(codec.encoder + ":" + option.key + "=?");
      ASSERT_FALSE(probe.ok());
      // The refusal of '?' names the values the key takes.
      std::string message = probe.message();
      std::vector<std::string> values;
      size_t range = message.find("whole number ");
      size_t list = message.find("one of ");
      if (range != std::string::npos) {
        // 13 is the length of "whole number ". From "whole number 1..31:" the bounds are "1..31",
        // and just the two ends, 1 and 31, are tried.
        std::string bounds = message.substr(range + 13, message.find(':', range) - range - 13);
        values = {bounds.substr(0, bounds.find("..")), bounds.substr(bounds.find("..") + 2)};
      } else if (list != std::string::npos) {
        std::string items = message.substr(list + 7, message.find(':', list) - list - 7);
        // For "a, bc" the comma is at 1, which gives "a" and moves `at` to 3. No comma follows, so
        // the rest, "bc", is taken and `at` becomes npos, which ends the loop.
        for (size_t at = 0; at != std::string::npos;) {
          size_t comma = items.find(", ", at);
          values.push_back(items.substr(at, comma == std::string::npos ? comma : comma - at));
          at = comma == std::string::npos ? comma : comma + 2;
        }
      } else {
        // A message with neither a range nor a list is taken to mean an on/off key.
        values = {"0", "1"};
      }
      for (const std::string& value : values) {
        ExpectEncodes(codec.encoder + ":" + option.key + "=" + value + Companion(option.key));
      }
    }
  }
}

TEST(CodecCatalogue, GenericKeysEncode) {
  for (const char* text :
       {"msmpeg4:bitrate=300", "msmpeg4:quality=31:keyint=2", "mpeg4:bitrate=500:keyint=10",
        "libxvid:bitrate=400", "libx264:bitrate=300", "libx264:quality=1", "mjpeg:quality=1",
        "mjpeg:bitrate=2000"}) {
    ExpectEncodes(text);
  }
}

TEST(CodecCatalogue, PresetsAreTheTwoDivX3Movies) {
  const std::vector<CodecPreset>& presets = CodecPresets();
  ASSERT_EQ(presets.size(), 2u);
  EXPECT_EQ(presets[0].name, "Low-Motion");
  EXPECT_EQ(presets[1].name, "Fast-Motion");
  for (const CodecPreset& preset : presets) {
    SCOPED_TRACE(preset.name);
    EXPECT_FALSE(preset.description.empty());
    auto options = ParseCompressionOptions(preset.options);
    ASSERT_TRUE(options.ok()) << options.message();
    EXPECT_EQ(options->encoder, "msmpeg4");
    ExpectEncodes(preset.options);
  }
  // The order matters as well as the names: the first preset must have the lower bitrate.
  EXPECT_LT(ParseCompressionOptions(presets[0].options)->bitrateKbps,
            ParseCompressionOptions(presets[1].options)->bitrateKbps);
}

}  // namespace
}  // namespace zembrel
