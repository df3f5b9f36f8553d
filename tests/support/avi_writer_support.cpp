/*
 * Walks the RIFF structure of an AVI file on disk for tests that inspect written files. Children
 * does the stepping, from chunk header to chunk header between two offsets, and the public readers
 * apply it level by level, from the top of the file into the RIFF parts and on into their lists.
 * No state is kept between calls: each read opens the file anew, and a failed one shows up as
 * fewer or no results.
 */
#include "support/avi_writer_support.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace zembrel::test {
namespace {

uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

constexpr uint32_t Code(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) | (uint32_t(uint8_t(s[1])) << 8) |
         (uint32_t(uint8_t(s[2])) << 16) | (uint32_t(uint8_t(s[3])) << 24);
}

// Both carry a type field after the size, so their children start at offset + 12.
bool IsList(uint32_t id) { return id == Code("RIFF") || id == Code("LIST"); }

// The chunks between two offsets, one level deep.
std::vector<RiffChunk> Children(const std::string& path, uint64_t begin, uint64_t end) {
  std::vector<RiffChunk> out;
  for (uint64_t at = begin; at + 8 <= end;) {
    std::vector<uint8_t> head = ReadFileRange(path, at, 12);
    // Eight bytes make a header; the other four are the list type and may be missing at the end of
    // the file.
    if (head.size() < 8) break;
    RiffChunk c;
    c.id = Le32(&head[0]);
    c.size = Le32(&head[4]);
    c.offset = at;
    if (IsList(c.id) && head.size() == 12) c.type = Le32(&head[8]);
    out.push_back(c);
    // Chunks are padded to even length, which the stored size leaves out: size 5 at offset 100
    // leads to 114.
    at += 8 + uint64_t(c.size) + (c.size & 1);
  }
  return out;
}

uint64_t EndOf(const RiffChunk& c) { return c.offset + 8 + c.size; }

std::vector<RiffChunk> ListsOfType(const std::vector<RiffChunk>& chunks, uint32_t type) {
  std::vector<RiffChunk> out;
  for (const RiffChunk& c : chunks) {
    if (IsList(c.id) && c.type == type) out.push_back(c);
  }
  return out;
}

}  // namespace

std::vector<uint8_t> ReadFileRange(const std::string& path, uint64_t offset, uint64_t size) {
  std::vector<uint8_t> bytes(size);
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return {};
  size_t got = 0;
  if (fseeko(f, off_t(offset), SEEK_SET) == 0) got = std::fread(bytes.data(), 1, size, f);
  std::fclose(f);
  // A range that runs past the end of the file yields the bytes that exist, possibly none.
  bytes.resize(got);
  return bytes;
}

std::vector<RiffChunk> ReadTopLevel(const std::string& path) {
  std::error_code error;
  uint64_t size = std::filesystem::file_size(path, error);
  // After an error the returned size is meaningless, so the error is tested before the size is
  // used.
  return error ? std::vector<RiffChunk>{} : Children(path, 0, size);
}

std::vector<RiffChunk> ReadMoviChunks(const std::string& path) {
  std::vector<RiffChunk> out;
  for (const RiffChunk& part : ReadTopLevel(path)) {
    for (const RiffChunk& movi :
         ListsOfType(Children(path, part.offset + 12, EndOf(part)), Code("movi"))) {
      // Lists inside movi, such as 'rec ', are not opened: each comes back as one LIST chunk.
      for (const RiffChunk& c : Children(path, movi.offset + 12, EndOf(movi))) out.push_back(c);
    }
  }
  return out;
}

std::vector<std::vector<uint8_t>> ReadHeaderChunks(const std::string& path, uint32_t id) {
  std::vector<std::vector<uint8_t>> out;
  std::vector<RiffChunk> top = ReadTopLevel(path);
  if (top.empty()) return out;
  std::vector<RiffChunk> hdrl =
      ListsOfType(Children(path, top[0].offset + 12, EndOf(top[0])), Code("hdrl"));
  if (hdrl.empty()) return out;
  // Depth-first, so the chunks come in file order.
  std::vector<RiffChunk> pending = Children(path, hdrl[0].offset + 12, EndOf(hdrl[0]));
  // pending is a stack with the next chunk at its back, so siblings go in reversed.
  std::reverse(pending.begin(), pending.end());
  while (!pending.empty()) {
    RiffChunk c = pending.back();
    pending.pop_back();
    if (IsList(c.id)) {
      std::vector<RiffChunk> inner = Children(path, c.offset + 12, EndOf(c));
      pending.insert(pending.end(), inner.rbegin(), inner.rend());
    } else if (c.id == id) {
      out.push_back(ReadFileRange(path, c.offset + 8, c.size));
    }
  }
  return out;
}

uint64_t FirstMoviTypeOffset(const std::string& path) {
  std::vector<RiffChunk> top = ReadTopLevel(path);
  if (top.empty()) return 0;
  std::vector<RiffChunk> movi =
      ListsOfType(Children(path, top[0].offset + 12, EndOf(top[0])), Code("movi"));
  return movi.empty() ? 0 : movi[0].offset + 8;
}

std::vector<Idx1Entry> ReadIdx1(const std::string& path) {
  std::vector<Idx1Entry> out;
  std::vector<RiffChunk> top = ReadTopLevel(path);
  if (top.empty()) return out;
  for (const RiffChunk& c : Children(path, top[0].offset + 12, EndOf(top[0]))) {
    if (c.id != Code("idx1")) continue;
    std::vector<uint8_t> bytes = ReadFileRange(path, c.offset + 8, c.size);
    // Entries are 16 bytes; an incomplete one at the end is dropped.
    for (size_t at = 0; at + 16 <= bytes.size(); at += 16) {
      out.push_back(
          {Le32(&bytes[at]), Le32(&bytes[at + 4]), Le32(&bytes[at + 8]), Le32(&bytes[at + 12])});
    }
  }
  return out;
}

}  // namespace zembrel::test
