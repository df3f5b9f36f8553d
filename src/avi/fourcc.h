#pragma once

#include <cstdint>
#include <string>

namespace zembrel {

// FourCC codes as stored in a file: the first character is the lowest byte.
constexpr uint32_t MakeFourCC(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) | (uint32_t(uint8_t(s[1])) << 8) |
         (uint32_t(uint8_t(s[2])) << 16) | (uint32_t(uint8_t(s[3])) << 24);
}

// The four characters, with bytes outside printable ASCII shown as '?'; a zero
// code gives the empty text.
inline std::string FourCCToText(uint32_t code) {
  if (code == 0) return "";
  std::string s(4, ' ');
  for (int i = 0; i < 4; ++i) {
    char c = char((code >> (8 * i)) & 0xFF);
    s[i] = (c >= 0x20 && c < 0x7F) ? c : '?';
  }
  return s;
}

// Text to code: the first four characters, blank-padded.
inline uint32_t TextToFourCC(const std::string& text) {
  uint32_t code = 0;
  for (int i = 0; i < 4; ++i) {
    uint8_t c = i < int(text.size()) ? uint8_t(text[i]) : uint8_t(' ');
    code |= uint32_t(c) << (8 * i);
  }
  return code;
}

namespace fourcc {
inline constexpr uint32_t kRiff = MakeFourCC("RIFF");
inline constexpr uint32_t kAvi = MakeFourCC("AVI ");
inline constexpr uint32_t kAvix = MakeFourCC("AVIX");
inline constexpr uint32_t kList = MakeFourCC("LIST");
inline constexpr uint32_t kHdrl = MakeFourCC("hdrl");
inline constexpr uint32_t kAvih = MakeFourCC("avih");
inline constexpr uint32_t kStrl = MakeFourCC("strl");
inline constexpr uint32_t kStrh = MakeFourCC("strh");
inline constexpr uint32_t kStrf = MakeFourCC("strf");
inline constexpr uint32_t kStrn = MakeFourCC("strn");
inline constexpr uint32_t kStrd = MakeFourCC("strd");
inline constexpr uint32_t kIndx = MakeFourCC("indx");
inline constexpr uint32_t kVprp = MakeFourCC("vprp");
inline constexpr uint32_t kOdml = MakeFourCC("odml");
inline constexpr uint32_t kDmlh = MakeFourCC("dmlh");
inline constexpr uint32_t kMovi = MakeFourCC("movi");
inline constexpr uint32_t kRec = MakeFourCC("rec ");
inline constexpr uint32_t kIdx1 = MakeFourCC("idx1");
inline constexpr uint32_t kJunk = MakeFourCC("JUNK");
inline constexpr uint32_t kVids = MakeFourCC("vids");
inline constexpr uint32_t kAuds = MakeFourCC("auds");
}  // namespace fourcc

}  // namespace zembrel
