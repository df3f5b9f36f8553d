#pragma once

// AVI files built byte by byte for the reader's tests: exact layouts that
// ffmpeg does not write (absolute idx1 offsets, 'rec ' lists, odd sizes,
// palette changes, small OpenDML files), and damage applied to real files.

#include <cstdint>
#include <string>
#include <vector>

namespace zembrel::test {

struct FixtureStream {
  bool video = true;
  uint32_t compression = 0;  // video: biCompression, also the strh handler
  uint32_t sampleSize = 0;   // audio: strh sample size (the block align)
};

struct FixtureChunk {
  int stream = 0;
  std::vector<uint8_t> data;
  bool key = true;
  const char* kind = nullptr;  // two characters; default "dc" for video, "wb" for audio
};

enum class FixtureIndex { kIdx1, kIdx1Absolute, kNone, kOpenDml };

struct AviFixture {
  std::vector<FixtureStream> streams;
  std::vector<FixtureChunk> chunks;  // in file order
  FixtureIndex index = FixtureIndex::kIdx1;
  bool recLists = false;         // each chunk inside its own LIST 'rec '
  bool junkInMovi = false;       // a JUNK chunk and an unrelated LIST before the chunks
  bool emptyLists = false;       // lists of size 0 in hdrl and movi
  size_t chunksPerPart = 0;      // OpenDML: a new RIFF AVIX part after this many chunks
  bool idx1WithOpenDml = false;  // OpenDML: also an idx1 over the first part
};

struct BuiltAvi {
  std::vector<uint8_t> bytes;
  std::vector<uint64_t> payloadOffsets;  // of each chunk, in the order given
  uint64_t idx1Offset = 0;               // of the idx1 chunk header, 0 without
  std::vector<uint64_t> ixOffsets;       // of each ix## chunk header
};

BuiltAvi BuildAvi(const AviFixture& fixture);

// Offset of the first occurrence of a four-character code, or -1.
int64_t FindFourCC(const std::vector<uint8_t>& bytes, const char (&code)[5], size_t from = 0);
void PutFourCC(std::vector<uint8_t>& bytes, size_t at, const char (&code)[5]);

// Bytes of a small frame whose content tells it apart: seed + k at k.
std::vector<uint8_t> Pattern(size_t size, uint8_t seed);

}  // namespace zembrel::test
