/*
 * Converts AVI, bitmap and wave headers between stored bytes and plain structs, and works out the
 * layout of uncompressed bitmaps. Each parser checks the minimum length and then reads the fields
 * in stored order, since every read moves the reader on; the writers must put them out in that
 * same order. Optional fields at the end are read only if present and otherwise keep their
 * defaults.
 */
#include "avi/structs.h"

#include "avi/byte_io.h"

namespace zembrel {

Result<AviStreamInfo> ParseStreamHeader(std::span<const uint8_t> payload) {
  if (payload.size() < 48) {
    return Status::Error("stream header (strh) is " + std::to_string(payload.size()) +
                         " bytes, at least 48 expected");
  }
  ByteReader r(payload);
  AviStreamInfo info;
  info.fccType = r.U32();
  info.fccHandler = r.U32();
  info.flags = r.U32();
  info.priority = r.U16();
  info.language = r.U16();
  info.initialFrames = r.U32();
  info.scale = r.U32();
  info.rate = r.U32();
  info.start = r.U32();
  info.length = r.U32();
  info.suggestedBufferSize = r.U32();
  info.quality = r.I32();
  info.sampleSize = r.U32();
  // The fields so far take 48 bytes; the frame rectangle adds 8 and may be missing.
  if (r.remaining() >= 8) {
    info.frame.left = r.I16();
    info.frame.top = r.I16();
    info.frame.right = r.I16();
    info.frame.bottom = r.I16();
  }
  return info;
}

std::vector<uint8_t> SerializeStreamHeader(const AviStreamInfo& info) {
  std::vector<uint8_t> out;
  ByteWriter w(out);
  w.U32(info.fccType);
  w.U32(info.fccHandler);
  w.U32(info.flags);
  w.U16(info.priority);
  w.U16(info.language);
  w.U32(info.initialFrames);
  w.U32(info.scale);
  w.U32(info.rate);
  w.U32(info.start);
  w.U32(info.length);
  w.U32(info.suggestedBufferSize);
  w.I32(info.quality);
  w.U32(info.sampleSize);
  // The rectangle is stored as 16-bit numbers, so its sides must fit that range. It is written
  // every time, which makes the header 56 bytes.
  w.I16(int16_t(info.frame.left));
  w.I16(int16_t(info.frame.top));
  w.I16(int16_t(info.frame.right));
  w.I16(int16_t(info.frame.bottom));
  return out;
}

Result<AviMainHeader> ParseMainHeader(std::span<const uint8_t> payload) {
  if (payload.size() < 40) {
    return Status::Error("main header (avih) is " + std::to_string(payload.size()) +
                         " bytes, at least 40 expected");
  }
  ByteReader r(payload);
  AviMainHeader h;
  h.microSecPerFrame = r.U32();
  h.maxBytesPerSec = r.U32();
  h.paddingGranularity = r.U32();
  h.flags = r.U32();
  h.totalFrames = r.U32();
  h.initialFrames = r.U32();
  h.streams = r.U32();
  h.suggestedBufferSize = r.U32();
  h.width = r.U32();
  h.height = r.U32();
  return h;
}

std::vector<uint8_t> SerializeMainHeader(const AviMainHeader& h) {
  std::vector<uint8_t> out;
  ByteWriter w(out);
  w.U32(h.microSecPerFrame);
  w.U32(h.maxBytesPerSec);
  w.U32(h.paddingGranularity);
  w.U32(h.flags);
  w.U32(h.totalFrames);
  w.U32(h.initialFrames);
  w.U32(h.streams);
  w.U32(h.suggestedBufferSize);
  w.U32(h.width);
  w.U32(h.height);
  w.Zeros(16);  // reserved
  return out;
}

Result<BitmapInfoHeader> ParseBitmapInfoHeader(std::span<const uint8_t> format) {
  if (format.size() < 40) {
    return Status::Error("video format (BITMAPINFOHEADER) is " + std::to_string(format.size()) +
                         " bytes, at least 40 expected");
  }
  ByteReader r(format);
  BitmapInfoHeader h;
  h.size = r.U32();
  h.width = r.I32();
  h.height = r.I32();
  h.planes = r.U16();
  h.bitCount = r.U16();
  h.compression = r.U32();
  h.sizeImage = r.U32();
  h.xPelsPerMeter = r.I32();
  h.yPelsPerMeter = r.I32();
  h.clrUsed = r.U32();
  h.clrImportant = r.U32();
  return h;
}

void AppendBitmapInfoHeader(std::vector<uint8_t>& out, const BitmapInfoHeader& h) {
  ByteWriter w(out);
  // Written as 40 whatever `h.size` says, as just the 40-byte header is put out; a palette or
  // codec data is not added here.
  w.U32(40);
  w.I32(h.width);
  w.I32(h.height);
  w.U16(h.planes);
  w.U16(h.bitCount);
  w.U32(h.compression);
  w.U32(h.sizeImage);
  w.I32(h.xPelsPerMeter);
  w.I32(h.yPelsPerMeter);
  w.U32(h.clrUsed);
  w.U32(h.clrImportant);
}

// Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, which round up to 4 words or 16
// bytes. The width is widened before it is negated, as the lowest 32-bit value has no positive
// counterpart.
uint32_t DibRowBytes(int32_t width, uint16_t bitCount) {
  uint64_t bits = uint64_t(width < 0 ? -int64_t(width) : width) * bitCount;
  return uint32_t(((bits + 31) / 32) * 4);
}

// At 8 bits with `clrUsed` 0 the palette is full, 256 entries, which puts the pixels at 40 + 4 *
// 256 = 1064. At 16 bits with bit fields and `clrUsed` 0 the three colour masks count as 3
// entries.
uint64_t DibColourEntries(const BitmapInfoHeader& h) {
  uint64_t entries = h.clrUsed;
  if (h.bitCount <= 8) {
    if (entries == 0) entries = uint64_t(1) << h.bitCount;
  } else if (h.compression == kBiBitfields) {
    entries += 3;
  }
  return entries;
}

uint64_t DibPixelOffset(const BitmapInfoHeader& h) { return 40 + 4 * DibColourEntries(h); }

// A negative height marks rows stored from the top down, so only its magnitude counts: 5 by -3
// pixels of 24 bits take 16 * 3 = 48 bytes. Compression and `sizeImage` are not looked at.
uint64_t DibPixelBytes(const BitmapInfoHeader& h) {
  uint64_t height = h.height < 0 ? uint64_t(-int64_t(h.height)) : uint64_t(h.height);
  return uint64_t(DibRowBytes(h.width, h.bitCount)) * height;
}

Result<WaveFormat> ParseWaveFormat(std::span<const uint8_t> format) {
  if (format.size() < 14) {
    return Status::Error("audio format (WAVEFORMAT) is " + std::to_string(format.size()) +
                         " bytes, at least 14 expected");
  }
  ByteReader r(format);
  WaveFormat f;
  f.formatTag = r.U16();
  f.channels = r.U16();
  f.samplesPerSec = r.U32();
  f.avgBytesPerSec = r.U32();
  f.blockAlign = r.U16();
  // A format of 14 bytes ends before this field, one of 16 bytes after it, and one of 18 bytes
  // also has the extra size.
  if (r.remaining() >= 2) f.bitsPerSample = r.U16();
  if (r.remaining() >= 2) f.extraSize = r.U16();
  return f;
}

}  // namespace zembrel
