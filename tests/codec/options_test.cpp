// The text form of compression options: what parses to what, what is refused
// with which message, and formatting back.

#include "codec/options.h"

#include <gtest/gtest.h>

#include "avi/fourcc.h"

namespace zembrel {
namespace {

// Pins down the text form of compression options in both directions. Tables of accepted and
// refused texts go through ParseCompressionOptions; accepted ones are compared with a struct built
// by this helper, formatted, and parsed again, so parser and formatter must agree. Refused ones
// are matched on part of their message. The last test skips the parser and hands structs straight
// to the formatter and the validator. In these structs 0 stands for a fourcc, bitrate, quality or
// key interval that is not set.
CompressionOptions Options(std::string encoder, const char* fourcc, int bitrate, int quality,
                           int keyint,
                           std::vector<std::pair<std::string, std::string>> settings = {}) {
  CompressionOptions o;
  o.encoder = std::move(encoder);
  // The first character decides: an empty text leaves 0 without calling TextToFourCC. The pointer
  // is read, so it must not be null.
  o.fourcc = *fourcc ? TextToFourCC(fourcc) : 0;
  o.bitrateKbps = bitrate;
  o.quality = quality;
  o.keyInterval = keyint;
  o.settings = std::move(settings);
  return o;
}

struct Good {
  const char* text;
  CompressionOptions expected;
  // The settled spelling, which may differ from the input: fourcc, bitrate or quality, and keyint
  // come first, then the encoder's own settings in the order given. So
  // "mpeg4:mbd=rd:fourcc=DX50:keyint=250:mv4=1" comes back as
  // "mpeg4:fourcc=DX50:keyint=250:mbd=rd:mv4=1".
  const char* formatted;
};

TEST(CompressionOptionsText, GoodTextsParse) {
  // Blanks around names and values are dropped and the encoder name is lowered, but a fourcc keeps
  // its case ("div4" stays "div4"). "keyint=0" equals no keyint, so it vanishes when formatted.
  // The last two rows sit on the upper limits, 1000000 kbit/s and 600 frames.
  const Good cases[] = {
      {"msmpeg4", Options("msmpeg4", "", 0, 0, 0), "msmpeg4"},
      {"msmpeg4:fourcc=DIV3:bitrate=1200", Options("msmpeg4", "DIV3", 1200, 0, 0),
       "msmpeg4:fourcc=DIV3:bitrate=1200"},
      {" MSMPEG4 : fourcc = MP43 : quality=4 ", Options("msmpeg4", "MP43", 0, 4, 0),
       "msmpeg4:fourcc=MP43:quality=4"},
      {"msmpeg4:fourcc=div4", Options("msmpeg4", "div4", 0, 0, 0), "msmpeg4:fourcc=div4"},
      {"mpeg4:mbd=rd:fourcc=DX50:keyint=250:mv4=1",
       Options("mpeg4", "DX50", 0, 0, 250, {{"mbd", "rd"}, {"mv4", "1"}}),
       "mpeg4:fourcc=DX50:keyint=250:mbd=rd:mv4=1"},
      {"mpeg4:qmin=2:qmax=31:cmp=satd",
       Options("mpeg4", "", 0, 0, 0, {{"qmin", "2"}, {"qmax", "31"}, {"cmp", "satd"}}),
       "mpeg4:qmin=2:qmax=31:cmp=satd"},
      {"libxvid:quality=31:me_quality=6", Options("libxvid", "", 0, 31, 0, {{"me_quality", "6"}}),
       "libxvid:quality=31:me_quality=6"},
      {"libx264:preset=slow:quality=20:tune=film",
       Options("libx264", "", 0, 20, 0, {{"preset", "slow"}, {"tune", "film"}}),
       "libx264:quality=20:preset=slow:tune=film"},
      {"mjpeg:keyint=0", Options("mjpeg", "", 0, 0, 0), "mjpeg"},
      {"huffyuv:pred=plane", Options("huffyuv", "", 0, 0, 0, {{"pred", "plane"}}),
       "huffyuv:pred=plane"},
      {"ffv1:coder=range_def", Options("ffv1", "", 0, 0, 0, {{"coder", "range_def"}}),
       "ffv1:coder=range_def"},
      {"rawvideo", Options("rawvideo", "", 0, 0, 0), "rawvideo"},
      {"msmpeg4:bitrate=1000000", Options("msmpeg4", "", 1000000, 0, 0), "msmpeg4:bitrate=1000000"},
      {"msmpeg4:keyint=600", Options("msmpeg4", "", 0, 0, 600), "msmpeg4:keyint=600"},
  };
  for (const Good& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = ParseCompressionOptions(c.text);
    // Must be an ASSERT: the lines below dereference the result, which holds options only when
    // parsing succeeded.
    ASSERT_TRUE(parsed.ok()) << parsed.message();
    EXPECT_EQ(*parsed, c.expected);
    std::string formatted = FormatCompressionOptions(*parsed);
    EXPECT_EQ(formatted, c.formatted);
    // Formatting must lose nothing: the settled text has to parse to the same options again, even
    // where it differs from the text first given.
    auto again = ParseCompressionOptions(formatted);
    ASSERT_TRUE(again.ok()) << again.message();
    EXPECT_EQ(*again, *parsed);
  }
}

TEST(CompressionOptionsText, PresetNamesParseToThePresets) {
  for (const char* name : {"Low-Motion", "low-motion", " Fast-Motion "}) {
    SCOPED_TRACE(name);
    auto parsed = ParseCompressionOptions(name);
    ASSERT_TRUE(parsed.ok()) << parsed.message();
    EXPECT_EQ(parsed->encoder, "msmpeg4");
    // Only the presence of a bitrate and of settings is required, so a preset can be retuned
    // without touching this test; encoder and fourcc are fixed.
    EXPECT_GT(parsed->bitrateKbps, 0);
    EXPECT_FALSE(parsed->settings.empty());
  }
  // These dereference without a check of their own; a preset name refused in the loop above has
  // already ended the test.
  EXPECT_EQ(ParseCompressionOptions("Low-Motion")->fourcc, TextToFourCC("DIV3"));
  EXPECT_EQ(ParseCompressionOptions("Fast-Motion")->fourcc, TextToFourCC("DIV4"));
}

struct Bad {
  const char* text;
  // A fragment that must occur somewhere in the message, not the whole of it; rows holding just a
  // quoted value check that the message repeats the user's input.
  const char* message;
};

TEST(CompressionOptionsText, BadTextsSayWhatIsWrong) {
  // The two long bitrates overflow 32 and 64 bits, so a parser that wraps or clamps silently is
  // caught. "mpeg4:qmax=1" names no qmin, yet is refused against a qmin of 2: the comparison also
  // covers values left unset. In "foo:bitrate=5" the encoder is reported, not the option.
  const Bad cases[] = {
      {"", "empty compression options"},
      {"   ", "empty compression options"},
      {"foo", "unknown encoder 'foo'"},
      {"foo:bitrate=5", "unknown encoder 'foo'"},
      {"h263", "unknown encoder 'h263'"},
      {"msmpeg4:x=1", "unknown option 'x' for encoder msmpeg4"},
      {"msmpeg4:mv4=1", "unknown option 'mv4' for encoder msmpeg4"},
      {"msmpeg4:bitrate=abc",
       "bitrate must be a positive whole number (kbit/s, at most 1000000): 'abc'"},
      {"msmpeg4:bitrate=0", "bitrate must be a positive whole number"},
      {"msmpeg4:bitrate=-5", "bitrate must be a positive whole number"},
      {"msmpeg4:bitrate=12.5", "'12.5'"},
      {"msmpeg4:bitrate=1000001", "'1000001'"},
      {"msmpeg4:bitrate=99999999999", "'99999999999'"},
      {"msmpeg4:bitrate=99999999999999999999", "'99999999999999999999'"},
      {"msmpeg4:bitrate=1e3", "'1e3'"},
      {"msmpeg4:bitrate=0x10", "'0x10'"},
      {"msmpeg4:bitrate=+-5", "'+-5'"},
      {"mpeg4:qmax=9999999999", "qmax must be a whole number 1..31: '9999999999'"},
      {"mpeg4:qmax=3.0", "qmax must be a whole number 1..31: '3.0'"},
      {"msmpeg4:quality=0", "quality must be a whole number 1..31: '0'"},
      {"msmpeg4:quality=32", "quality must be a whole number 1..31: '32'"},
      {"msmpeg4:quality=good", "'good'"},
      {"msmpeg4:keyint=-1", "keyint must be a whole number >= 0: '-1'"},
      {"msmpeg4:keyint=601", "keyint must be a whole number 0..600 for encoder msmpeg4: '601'"},
      {"msmpeg4:fourcc=DIV", "fourcc must be 4 printable characters: 'DIV'"},
      {"msmpeg4:fourcc=DIV33", "'DIV33'"},
      {"msmpeg4:fourcc=XVID", "fourcc 'XVID' does not mark msmpeg4 streams (DIV3, DIV4, MP43 do)"},
      {"mpeg4:fourcc=DIV3", "fourcc 'DIV3' does not mark mpeg4 streams"},
      {"rawvideo:fourcc=DIV3", "encoder rawvideo writes uncompressed frames: it takes no fourcc"},
      {"msmpeg4:bitrate=900:quality=4", "bitrate and quality exclude each other"},
      {"huffyuv:quality=3", "encoder huffyuv is lossless: it takes no quality"},
      {"ffv1:bitrate=3000", "encoder ffv1 is lossless: it takes no bitrate"},
      {"mpeg4:mv4=yes", "mv4 must be 0 or 1: 'yes'"},
      {"mpeg4:mbd=fast", "mbd must be one of simple, bits, rd: 'fast'"},
      {"mpeg4:qmax=40", "qmax must be a whole number 1..31: '40'"},
      {"mpeg4:qmax=abc", "qmax must be a whole number 1..31: 'abc'"},
      {"mpeg4:qmax=4:qmax=5", "option 'qmax' given twice"},
      {"mpeg4:qmax=1", "qmin 2 exceeds qmax 1"},
      {"msmpeg4:qmin=9:qmax=8", "qmin 9 exceeds qmax 8"},
      {"mpeg4:bitrate=5:bitrate=6", "option 'bitrate' given twice"},
      {"libx264:preset=quick", "preset must be one of ultrafast,"},
      {"msmpeg4:bitrate", "option 'bitrate' needs the form key=value"},
      {"msmpeg4:bitrate=", "option 'bitrate=' needs the form key=value"},
      {"msmpeg4::", "option '' needs the form key=value"},
      {"msmpeg4:=5", "option '=5' needs the form key=value"},
  };
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = ParseCompressionOptions(c.text);
    ASSERT_FALSE(parsed.ok());
    EXPECT_NE(parsed.message().find(c.message), std::string::npos) << parsed.message();
  }
}

TEST(CompressionOptionsText, UnknownEncoderListsTheAvailableOnes) {
  auto parsed = ParseCompressionOptions("divx");
  ASSERT_FALSE(parsed.ok());
  // Also fixes the order: msmpeg4 has to head the list.
  EXPECT_NE(parsed.message().find("available: msmpeg4"), std::string::npos) << parsed.message();
}

TEST(CompressionOptionsText, OptionsBuiltInCodeFormatAndValidate) {
  CompressionOptions o = Options("mpeg4", "XVID", 0, 3, 0, {{"mv4", "1"}});
  EXPECT_EQ(FormatCompressionOptions(o), "mpeg4:fourcc=XVID:quality=3:mv4=1");
  EXPECT_TRUE(ValidateCompressionOptions(o).ok());
  // The same struct has just passed validation, so the refusal below can come only from this added
  // setting.
  o.settings.push_back({"warp", "9"});
  Status s = ValidateCompressionOptions(o);
  ASSERT_FALSE(s.ok());
  EXPECT_NE(s.message().find("unknown option 'warp' for encoder mpeg4"), std::string::npos)
      << s.message();
  // A negative bitrate can't arrive through the parser, which refuses "bitrate=-5", but code can
  // set one; the validator has to catch it itself rather than take it for unset.
  CompressionOptions negative = Options("msmpeg4", "", -3, 0, 0);
  EXPECT_FALSE(ValidateCompressionOptions(negative).ok());
}

}  // namespace
}  // namespace zembrel
