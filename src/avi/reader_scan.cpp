/*
 * Walks the chunk headers of the movi lists in order and adds each whole chunk of a known stream
 * to that stream's index, as payload offset, size and key flag. One scanner serves all lists, so
 * its file window and its count of unnamed chunks carry over between them. After damage it
 * searches byte by byte for the next believable chunk and warns of what it skipped. A false result
 * from one list ends the whole walk; what was added until then stays.
 */
#include "avi/reader_scan.h"

#include <algorithm>

#include "avi/byte_io.h"
#include "avi/chunk.h"
#include "avi/fourcc.h"
#include "avi/reader_key_flags.h"

namespace zembrel {
namespace {

// Headers of small chunks (audio, most compressed frames) come many to a window.
constexpr size_t kWindowBytes = 64 << 10;

std::string ChunkText(uint32_t id, uint64_t offset) {
  return "chunk '" + FourCCToText(id) + "' at offset " + std::to_string(offset);
}

// Holds references, so the file and the three vectors must outlive it. The length of `out_`
// decides which stream numbers exist, and `streams_` is indexed by the same number, so it needs at
// least as many entries.
class MoviScanner {
 public:
  MoviScanner(const RandomAccessFile& file, const std::vector<ScanStream>& streams,
              std::vector<AviStreamIndex>& out, std::vector<std::string>& warnings)
      : file_(file),
        window_(file, std::max(kWindowBytes, kListHeaderBytes)),
        streams_(streams),
        out_(out),
        warnings_(warnings) {}

  // False once the end of the data is reached: the file is cut short.
  bool ScanList(const AviMoviList& list);
  uint64_t unnamed() const { return unnamed_; }

 private:
  bool KeyOf(int stream, uint64_t payload, uint32_t size);
  // A data chunk of one of the streams, whole inside the list.
  bool IsStreamChunk(uint64_t pos, const AviMoviList& list);
  // The first stream chunk after damage at `pos` that the chunk after it
  // confirms, or list.end when none does.
  uint64_t Resynchronise(uint64_t pos, const AviMoviList& list);
  void TellSkipped(uint64_t from, uint64_t to, uint32_t id, uint32_t size);

  const RandomAccessFile& file_;
  FileWindow window_;
  const std::vector<ScanStream>& streams_;
  std::vector<AviStreamIndex>& out_;
  std::vector<std::string>& warnings_;
  uint64_t unnamed_ = 0;
};

bool MoviScanner::KeyOf(int stream, uint64_t payload, uint32_t size) {
  const ScanStream& s = streams_[size_t(stream)];
  // Non-video streams are settled without reading the payload.
  return !s.video || ProbeKeyFrame(window_, s.rule, payload, size);
}

bool MoviScanner::IsStreamChunk(uint64_t pos, const AviMoviList& list) {
  if (list.end - pos < kChunkHeaderBytes) return false;
  std::span<const uint8_t> header = window_.Get(pos, kChunkHeaderBytes);
  if (header.size() < kChunkHeaderBytes) return false;
  uint32_t id = LoadLE32(header.data());
  uint32_t size = LoadLE32(header.data() + 4);
  int stream = StreamOfChunkId(id);
  bool data = !IsIndexChunkId(id) && ChunkKindOf(id) != kPaletteChangeKind;
  return data && stream >= 0 && size_t(stream) < out_.size() &&
         size <= list.end - pos - kChunkHeaderBytes;
}

uint64_t MoviScanner::Resynchronise(uint64_t pos, const AviMoviList& list) {
  // Steps by one byte because damage can leave the next header at any offset. The caller has at
  // least a header's bytes left at `pos`, so the subtraction cannot wrap.
  for (uint64_t at = pos + 1; list.end - at >= kChunkHeaderBytes; ++at) {
    if (!IsStreamChunk(at, list)) continue;
    uint32_t size = LoadLE32(window_.Get(at + 4, 4).data());
    uint64_t next = at + ChunkSpan(size);
    // A candidate that ends the list has no follower to confirm it and is accepted as it is.
    if (next >= list.end || list.end - next < kChunkHeaderBytes) return at;
    std::span<const uint8_t> after = window_.Get(next, 4);
    if (after.size() == 4 && LooksLikeChunkId(LoadLE32(after.data()))) return at;
  }
  return list.end;
}

void MoviScanner::TellSkipped(uint64_t from, uint64_t to, uint32_t id, uint32_t size) {
  std::string what;
  // The id is tested first: when it is unreadable, the size beside it means nothing.
  if (!LooksLikeChunkId(id))
    what = "unreadable bytes at offset " + std::to_string(from) + " in a movi list";
  else if (size > file_.size() - from - kChunkHeaderBytes)
    what = ChunkText(id, from) + " is cut short by the end of the file";
  else
    what = ChunkText(id, from) + " runs past the end of its movi list";
  warnings_.push_back(what + "; " + std::to_string(to - from) +
                      " bytes skipped, reading goes on at the chunk at offset " +
                      std::to_string(to));
}

bool MoviScanner::ScanList(const AviMoviList& list) {
  for (uint64_t pos = list.begin; list.end - pos >= kChunkHeaderBytes;) {
    std::span<const uint8_t> header = window_.Get(pos, kListHeaderBytes);
    if (header.size() < kChunkHeaderBytes) return false;
    uint32_t id = LoadLE32(header.data());
    uint32_t size = LoadLE32(header.data() + 4);
    // A 'rec ' list groups the chunks of one moment; its chunks are read as if
    // they stood in movi itself.
    if (id == fourcc::kList && header.size() >= kListHeaderBytes &&
        list.end - pos >= kListHeaderBytes && LoadLE32(header.data() + 8) == fourcc::kRec) {
      // Only the list header is skipped, so a 'rec ' list at offset 1000 puts the next read at
      // 1012, on its first chunk.
      pos += kListHeaderBytes;
      continue;
    }
    uint64_t payload = pos + kChunkHeaderBytes;
    // Damage: bytes that are no chunk, or a chunk too long for its list, with
    // chunks after it. Reading goes on at the next chunk the damage left.
    bool damaged = !LooksLikeChunkId(id) || size > list.end - payload;
    // Here list.end means either no damage or no chunk found after it; both go on to the checks
    // below.
    if (uint64_t next = damaged ? Resynchronise(pos, list) : list.end; next < list.end) {
      TellSkipped(pos, next, id, size);
      pos = next;
      continue;
    }
    if (size > list.end - payload) {
      bool cut = size > file_.size() - payload;
      warnings_.push_back(
          ChunkText(id, pos) +
          (cut ? " is cut short by the end of the file" : " runs past the end of its movi list") +
          "; the chunks from there on are not read");
      // False stops the later lists too, as the file has no more data; a chunk that only overruns
      // its list ends just this one.
      return !cut;
    }
    int stream = StreamOfChunkId(id);
    bool data = id != fourcc::kList && !IsIndexChunkId(id) && ChunkKindOf(id) != kPaletteChangeKind;
    if (data && stream >= 0 && size_t(stream) < out_.size()) {
      out_[size_t(stream)].Add(payload, size, KeyOf(stream, payload, size));
    } else if (!LooksLikeChunkId(id)) {
      warnings_.push_back("unreadable bytes at offset " + std::to_string(pos) +
                          " in a movi list; the chunks from there on are not read");
      return true;
    } else if (data && stream >= 0) {
      // The id is well formed but its stream number is too high, such as stream 5 in a file of
      // two; these are counted and told in one warning.
      ++unnamed_;
    }
    uint64_t next = pos + ChunkSpan(size);
    // Leaving here keeps `pos` below list.end, without which the unsigned subtraction in the loop
    // condition would wrap.
    if (next >= list.end) break;
    pos = next;
  }
  return true;
}

}  // namespace

void ScanMoviLists(const RandomAccessFile& file, const AviLayout& layout,
                   const std::vector<ScanStream>& streams, std::vector<AviStreamIndex>& out,
                   std::vector<std::string>& warnings) {
  MoviScanner scanner(file, streams, out, warnings);
  for (const AviMoviList& list : layout.movi) {
    if (!scanner.ScanList(list)) break;
  }
  if (scanner.unnamed() > 0) {
    warnings.push_back(std::to_string(scanner.unnamed()) +
                       " chunks in movi name no stream; ignored");
  }
}

}  // namespace zembrel
