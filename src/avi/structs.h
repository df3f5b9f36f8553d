#pragma once

// The fixed-layout records of an AVI file: the main header (avih), the stream
// header (strh), and the two format blocks the program reads (BITMAPINFOHEADER
// for video, WAVEFORMATEX for audio). Each record's byte layout lives in
// structs.cpp and nowhere else.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "avi/status.h"

namespace zembrel {

struct FrameRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  bool operator==(const FrameRect&) const = default;
};

// One stream's header, with the fields of the platform's stream information
// record: what strh stores, plus the name (strn) and the edit counters.
struct AviStreamInfo {
  uint32_t fccType = 0;
  uint32_t fccHandler = 0;
  uint32_t flags = 0;
  uint32_t caps = 0;
  uint16_t priority = 0;
  uint16_t language = 0;
  uint32_t scale = 0;
  uint32_t rate = 0;
  uint32_t start = 0;
  uint32_t length = 0;
  uint32_t initialFrames = 0;
  uint32_t suggestedBufferSize = 0;
  int32_t quality = 0;
  uint32_t sampleSize = 0;
  FrameRect frame;
  uint32_t editCount = 0;
  uint32_t formatChangeCount = 0;
  std::string name;
};

// strh payload. Older writers store a 48-byte header without the frame
// rectangle; that parses with an empty rectangle.
Result<AviStreamInfo> ParseStreamHeader(std::span<const uint8_t> payload);
std::vector<uint8_t> SerializeStreamHeader(const AviStreamInfo& info);  // 56 bytes

struct AviMainHeader {
  uint32_t microSecPerFrame = 0;
  uint32_t maxBytesPerSec = 0;
  uint32_t paddingGranularity = 0;
  uint32_t flags = 0;
  uint32_t totalFrames = 0;
  uint32_t initialFrames = 0;
  uint32_t streams = 0;
  uint32_t suggestedBufferSize = 0;
  uint32_t width = 0;
  uint32_t height = 0;
};

inline constexpr uint32_t kAvifHasIndex = 0x10;
inline constexpr uint32_t kAvifMustUseIndex = 0x20;
inline constexpr uint32_t kAvifIsInterleaved = 0x100;
inline constexpr uint32_t kAvifTrustCkType = 0x800;

inline constexpr uint32_t kAviIfKeyFrame = 0x10;  // idx1 flag, also the write flag

Result<AviMainHeader> ParseMainHeader(std::span<const uint8_t> payload);
std::vector<uint8_t> SerializeMainHeader(const AviMainHeader& header);  // 56 bytes

// What the platform reports for a whole file (its file information record).
struct AviFileInfo {
  uint32_t maxBytesPerSec = 0;
  uint32_t flags = 0;
  uint32_t caps = 0;
  uint32_t streams = 0;
  uint32_t suggestedBufferSize = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t scale = 0;
  uint32_t rate = 0;
  uint32_t length = 0;
  uint32_t editCount = 0;
  std::string fileType;
};

inline constexpr uint32_t kBiRgb = 0;
inline constexpr uint32_t kBiBitfields = 3;

struct BitmapInfoHeader {
  uint32_t size = 40;
  int32_t width = 0;
  int32_t height = 0;
  uint16_t planes = 1;
  uint16_t bitCount = 0;
  uint32_t compression = 0;
  uint32_t sizeImage = 0;
  int32_t xPelsPerMeter = 0;
  int32_t yPelsPerMeter = 0;
  uint32_t clrUsed = 0;
  uint32_t clrImportant = 0;
};

// Reads the first 40 bytes of a video format block; fails on a shorter block.
Result<BitmapInfoHeader> ParseBitmapInfoHeader(std::span<const uint8_t> format);
// Writes the 40-byte header.
void AppendBitmapInfoHeader(std::vector<uint8_t>& out, const BitmapInfoHeader& header);
// Bytes of one row of pixels, padded to a multiple of 4.
uint32_t DibRowBytes(int32_t width, uint16_t bitCount);
// Entries of 4 bytes between a packed bitmap's header and its pixels: the
// colour table (all 2^bits entries when the header names none, up to 8 bits),
// or the three masks of BI_BITFIELDS added to the used colours.
uint64_t DibColourEntries(const BitmapInfoHeader& header);
// Where a packed bitmap's pixels start: after the header and the colour table.
uint64_t DibPixelOffset(const BitmapInfoHeader& header);
// Bytes of all pixel rows, padding included, whichever way up they are stored.
uint64_t DibPixelBytes(const BitmapInfoHeader& header);

struct WaveFormat {
  uint16_t formatTag = 0;
  uint16_t channels = 0;
  uint32_t samplesPerSec = 0;
  uint32_t avgBytesPerSec = 0;
  uint16_t blockAlign = 0;
  uint16_t bitsPerSample = 0;
  uint16_t extraSize = 0;
};

inline constexpr uint16_t kWaveFormatPcm = 1;

// Reads a WAVEFORMAT (14 bytes), PCMWAVEFORMAT (16) or WAVEFORMATEX (18+).
Result<WaveFormat> ParseWaveFormat(std::span<const uint8_t> format);

}  // namespace zembrel
