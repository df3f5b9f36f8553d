#pragma once

// Reading back the structure of a written AVI file byte by byte, without our
// reader: the RIFF parts, the chunks of the movi lists, header chunks and idx1.

#include <cstdint>
#include <string>
#include <vector>

namespace zembrel::test {

struct RiffChunk {
  uint32_t id = 0;
  uint32_t type = 0;    // list type for RIFF and LIST, else 0
  uint64_t offset = 0;  // of the chunk header
  uint32_t size = 0;    // as stored in the header
};

// The top-level chunks (RIFF 'AVI ', RIFF 'AVIX', ...); reads only their headers.
std::vector<RiffChunk> ReadTopLevel(const std::string& path);
// Every chunk inside the movi lists of all RIFF parts, in file order.
std::vector<RiffChunk> ReadMoviChunks(const std::string& path);
// Payloads of the chunks with this id inside the header list (LIST hdrl), in order.
std::vector<std::vector<uint8_t>> ReadHeaderChunks(const std::string& path, uint32_t id);
// Where the first RIFF part's movi list has its type field: idx1 offsets count from there.
uint64_t FirstMoviTypeOffset(const std::string& path);

struct Idx1Entry {
  uint32_t id = 0;
  uint32_t flags = 0;
  uint32_t offset = 0;
  uint32_t size = 0;
};
// The entries of the idx1 chunk of the first RIFF part; none when it has no idx1.
std::vector<Idx1Entry> ReadIdx1(const std::string& path);

// Bytes of a file at an offset.
std::vector<uint8_t> ReadFileRange(const std::string& path, uint64_t offset, uint64_t size);

}  // namespace zembrel::test
