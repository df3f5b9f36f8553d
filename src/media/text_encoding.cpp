/*
 * Converts texts between Windows-1252 and UTF-8, including texts that mix the two. Both directions
 * share one table for the bytes 0x80 to 0x9F; the other bytes equal their code points. The two
 * conversions to UTF-8 build on AppendCp1252, and the mixed one first asks Utf8SequenceAt whether
 * a sequence to be kept starts at the byte. The way back decodes UTF-8 leniently and searches the
 * table in reverse.
 */
#include "media/text_encoding.h"

#include <cstdint>

namespace zembrel {
namespace {

// Code points of bytes 0x80..0x9F; 0 where Windows-1252 leaves the byte unused.
constexpr uint16_t kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else {
    // Three bytes are enough here, as the largest code point passed in is the table's 0x2122. The
    // euro sign 0x20AC becomes E2 82 AC.
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

// The length of the well-formed UTF-8 sequence at `i` (two to four bytes: no
// overlong form, no surrogate, nothing past U+10FFFF); 0 when there is none.
size_t Utf8SequenceAt(const std::string& text, size_t i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char lead = byte(i);
  size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                  : lead >= 0xE0 && lead <= 0xEF ? 3
                  : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                 : 0;
  // Checked before the loop below, which would otherwise read past the end on a sequence cut
  // short.
  if (length == 0 || i + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
  }
  unsigned char second = byte(i + 1);
  if (lead == 0xE0 && second < 0xA0) return 0;  // overlong
  if (lead == 0xED && second > 0x9F) return 0;  // surrogate
  if (lead == 0xF0 && second < 0x90) return 0;  // overlong
  if (lead == 0xF4 && second > 0x8F) return 0;  // past U+10FFFF
  return length;
}

void AppendCp1252(std::string& out, unsigned char c) {
  uint32_t cp = c;
  // A byte the table leaves unused keeps its own value as code point, so 0x81 becomes C2 81.
  if (c >= 0x80 && c < 0xA0) cp = kHighControls[c - 0x80] ? kHighControls[c - 0x80] : c;
  AppendUtf8(out, cp);
}

}  // namespace

std::string MessageToUtf8(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    size_t sequence = static_cast<unsigned char>(text[i]) < 0x80 ? 1 : Utf8SequenceAt(text, i);
    if (sequence == 0) {
      // Takes a single byte, so a sequence may still begin at the next one.
      AppendCp1252(out, static_cast<unsigned char>(text[i++]));
    } else {
      out.append(text, i, sequence);
      i += sequence;
    }
  }
  return out;
}

std::string Cp1252ToUtf8(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) AppendCp1252(out, c);
  return out;
}

std::string Utf8ToCp1252(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    unsigned char c = text[i];
    uint32_t cp;
    size_t len;
    if (c < 0x80) {
      cp = c;
      len = 1;
    } else if ((c & 0xE0) == 0xC0 && i + 1 < text.size()) {
      cp = ((c & 0x1F) << 6) | (text[i + 1] & 0x3F);
      len = 2;
    } else if ((c & 0xF0) == 0xE0 && i + 2 < text.size()) {
      cp = ((c & 0x0F) << 12) | ((text[i + 1] & 0x3F) << 6) | (text[i + 2] & 0x3F);
      len = 3;
    } else {
      cp = '?';
      // Skipping all four bytes gives one '?' for the character instead of four.
      len = (c & 0xF8) == 0xF0 ? 4 : 1;
    }
    i += len;
    if (cp < 0x80 || (cp >= 0xA0 && cp < 0x100)) {
      out += char(cp);
      continue;
    }
    char mapped = '?';
    // The table's zeros cannot match, since a code point below 0x80 was dealt with above.
    for (int k = 0; k < 32; ++k) {
      if (kHighControls[k] == cp) mapped = char(0x80 + k);
    }
    out += mapped;
  }
  return out;
}

}  // namespace zembrel
