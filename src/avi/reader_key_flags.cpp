/*
 * Sets key flags for video streams whose index has frames but marks none as a key frame.
 * MendKeyFlags picks those streams and asks for the rule of their compression: intra-only video is
 * marked without reading the file, and other video has its chunks probed one by one. Each mended
 * stream adds one warning, and an index with even one key flag is left as it is.
 */
#include "avi/reader_key_flags.h"

#include <algorithm>

namespace zembrel {
namespace {

// Frame headers are read through a window: neighbouring frames share it.
constexpr size_t kWindowBytes = 64 << 10;

std::string StreamText(size_t stream) { return "stream " + std::to_string(stream) + ": "; }

// Intra-only frames all stand alone.
void MarkEveryFrameKey(size_t stream, uint32_t compression, AviStreamIndex& index,
                       std::vector<std::string>& warnings) {
  warnings.push_back(StreamText(stream) + "the index marks no frame of intra-only " +
                     DescribeCompression(compression) +
                     " video as a key frame; every frame is one");
  for (size_t i = 0; i < index.ChunkCount(); ++i) {
    // A chunk of size 0 holds no picture and stays unmarked: sizes 900, 0, 880 give key, not key,
    // key.
    if (index.Chunk(i).size > 0) index.SetKey(i, true);
  }
}

// Empty chunks do not count, so a stream made up of them alone is neither mended nor warned about.
bool HasFrames(const AviStreamIndex& index) {
  for (size_t i = 0; i < index.ChunkCount(); ++i) {
    if (index.Chunk(i).size > 0) return true;
  }
  return false;
}

bool HasKeyFrame(const AviStreamIndex& index) {
  for (size_t i = 0; i < index.ChunkCount(); ++i) {
    if (index.Chunk(i).key) return true;
  }
  return false;
}

void KeyFramesFromPictures(const RandomAccessFile& file, size_t stream, uint32_t compression,
                           KeyFrameRule rule, AviStreamIndex& index,
                           std::vector<std::string>& warnings) {
  std::string what = StreamText(stream) + "the index marks no frame of " +
                     DescribeCompression(compression) + " video as a key frame; ";
  if (rule == KeyFrameRule::kUnknown) {
    warnings.push_back(what +
                       "its key frames cannot be told from its frames, so every frame "
                       "counts as a key frame");
  } else {
    warnings.push_back(what + "key frames told from the frames' picture headers");
  }
  FileWindow window(file, std::max(kWindowBytes, kListHeaderBytes));
  for (size_t i = 0; i < index.ChunkCount(); ++i) {
    const AviChunkRef& c = index.Chunk(i);
    // The result is stored either way, so a stream in which no frame passes the rule still ends up
    // without a key frame.
    index.SetKey(i, ProbeKeyFrame(window, rule, c.offset, c.size));
  }
}

}  // namespace

// The read is capped at the frame's size, or the header of the next chunk could be taken for
// picture data. A rule that asks for no bytes is judged on an empty span, without touching the
// file.
bool ProbeKeyFrame(FileWindow& window, KeyFrameRule rule, uint64_t offset, uint32_t size) {
  if (size == 0) return false;
  size_t probe = KeyFrameProbeBytes(rule);
  std::span<const uint8_t> bytes;
  if (probe > 0) bytes = window.Get(offset, std::min<size_t>(probe, size));
  return IsKeyFrame(rule, bytes);
}

// `streams` and `indexes` are matched by position, so both must be in stream order.
void MendKeyFlags(const RandomAccessFile& file, const std::vector<KeyFlagStream>& streams,
                  std::vector<AviStreamIndex>& indexes, std::vector<std::string>& warnings) {
  for (size_t s = 0; s < streams.size() && s < indexes.size(); ++s) {
    AviStreamIndex& index = indexes[s];
    if (!streams[s].video || !HasFrames(index) || HasKeyFrame(index)) continue;
    KeyFrameRule rule = KeyFrameRuleFor(streams[s].compression);
    if (rule == KeyFrameRule::kAllKey) {
      MarkEveryFrameKey(s, streams[s].compression, index, warnings);
    } else {
      KeyFramesFromPictures(file, s, streams[s].compression, rule, index, warnings);
    }
  }
}

}  // namespace zembrel
