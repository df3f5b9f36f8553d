/*
 * Opens an AVI file and turns it into a reader holding per-stream data, a finished chunk index for
 * each stream, a file summary and a list of warnings. Open hands a fresh reader to a short-lived
 * parser, which writes straight into the reader's fields. Damage to an index is not fatal: a
 * rejected index becomes a warning and the next source is tried, while an unreadable layout or
 * header list fails the open. Vectors of streams, indexes and flags run in parallel, so position s
 * means the same stream in each. Stream data moves out of the parsed headers into the reader near
 * the end, so steps that read the headers' streams must come before that.
 */
#include "avi/reader.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "avi/fourcc.h"
#include "avi/keyframe_probe.h"
#include "avi/reader_headers.h"
#include "avi/reader_idx1.h"
#include "avi/reader_index_check.h"
#include "avi/reader_key_flags.h"
#include "avi/reader_layout.h"
#include "avi/reader_odml.h"
#include "avi/reader_scan.h"
#include "avi/reader_timing.h"

namespace zembrel {
namespace {

// A header list is a few kilobytes; one this large is not a header list.
constexpr uint64_t kMaxHeaderListBytes = 16 << 20;

bool IsVideo(const AviStreamInfo& info) { return info.fccType == fourcc::kVids; }
bool IsAudio(const AviStreamInfo& info) { return info.fccType == fourcc::kAuds; }

// The header parser accepted every video format, so each holds a bitmap header.
uint32_t CompressionOf(const AviStreamData& data) {
  return ParseBitmapInfoHeader(data.format)->compression;
}

// Keeps one entry per stream, video or not, so that positions still match the index vector;
// entries of other streams stay at their defaults.
std::vector<KeyFlagStream> KeyFlagStreamsOf(const AviHeaders& headers) {
  std::vector<KeyFlagStream> streams(headers.streams.size());
  for (size_t s = 0; s < streams.size(); ++s) {
    const AviStreamData& data = headers.streams[s].data;
    if (!IsVideo(data.info)) continue;
    streams[s].video = true;
    streams[s].compression = CompressionOf(data);
  }
  return streams;
}

// Saturates instead of wrapping: -1 becomes 0 and 4294967296 becomes 4294967295.
uint32_t ClampToU32(int64_t v) {
  return uint32_t(std::clamp<int64_t>(v, 0, std::numeric_limits<uint32_t>::max()));
}

}  // namespace

// Fills a reader from its file: where the parts lie, the headers, the
// indexes (OpenDML, else idx1, else rebuilt), then the summary fields.
class AviParser {
 public:
  // Binds to the file the reader already owns, so file_ must be set in the reader before a parser
  // is made for it.
  explicit AviParser(AviReader& reader) : reader_(reader), file_(*reader.file_) {}
  Status Parse();

 private:
  Result<AviHeaders> ReadHeaders(const AviLayout& layout);
  std::vector<AviStreamIndex> BuildIndexes(const AviLayout& layout, const AviHeaders& headers);
  template <class Load>
  bool TryIndex(const std::string& name, const AviLayout& layout, Load&& load,
                std::vector<AviStreamIndex>& out);
  std::vector<AviStreamIndex> Rebuild(const AviLayout& layout, const AviHeaders& headers);
  void TakeKeyFlagsOfIdx1(const AviLayout& layout, const std::vector<ScanStream>& streams,
                          std::vector<AviStreamIndex>& indexes);
  void Publish(AviHeaders& headers, std::vector<AviStreamIndex> indexes);
  void FillFileInfo(const AviHeaders& headers);
  void Warn(std::string text) { reader_.warnings_.push_back(std::move(text)); }

  AviReader& reader_;
  const RandomAccessFile& file_;
};

Result<AviHeaders> AviParser::ReadHeaders(const AviLayout& layout) {
  // Checked before the buffer is allocated, so a damaged size field cannot ask for gigabytes of
  // memory.
  if (layout.hdrlSize > kMaxHeaderListBytes) {
    return Status::Error(file_.path() + ": header list (hdrl) at offset " +
                         std::to_string(layout.hdrlBegin) + " is " +
                         std::to_string(layout.hdrlSize) + " bytes, more than a header can be");
  }
  std::vector<uint8_t> hdrl(size_t(layout.hdrlSize));
  if (Status s = file_.ReadAt(layout.hdrlBegin, hdrl.data(), hdrl.size()); !s) return s;
  return ParseAviHeaders(hdrl, file_.path());
}

// Runs one index source on a scratch copy. `out` supplies the stream count and is replaced only on
// success, so a source that fails halfway leaves nothing behind for the next one.
template <class Load>
bool AviParser::TryIndex(const std::string& name, const AviLayout& layout, Load&& load,
                         std::vector<AviStreamIndex>& out) {
  std::vector<AviStreamIndex> indexes(out.size());
  std::vector<std::string> notes;
  Status s = load(indexes, notes);
  // An index that loads is still checked against the file, and a failure there rejects it just as
  // a failed load does.
  if (s) s = CheckIndexAgainstFile(file_, layout, indexes, name);
  if (!s) {
    Warn(s.message() + "; " + name + " not used");
    return false;
  }
  // Notes describe an index in use, so those of a rejected one are dropped and only its error is
  // reported.
  for (std::string& note : notes) Warn(std::move(note));
  out = std::move(indexes);
  return true;
}

std::vector<AviStreamIndex> AviParser::Rebuild(const AviLayout& layout, const AviHeaders& headers) {
  std::vector<ScanStream> streams(headers.streams.size());
  for (size_t s = 0; s < streams.size(); ++s) {
    const AviStreamData& data = headers.streams[s].data;
    if (!IsVideo(data.info)) continue;
    uint32_t compression = CompressionOf(data);
    streams[s].video = true;
    streams[s].rule = KeyFrameRuleFor(compression);
    if (streams[s].rule == KeyFrameRule::kUnknown) {
      Warn("stream " + std::to_string(s) + ": key frames of " + DescribeCompression(compression) +
           " video cannot be told without an index; every frame counts as a key frame");
    }
  }
  // The scan fills these indexes from the chunks themselves; idx1 can lend its key flags only
  // afterwards, since its entries are matched to chunks already found.
  std::vector<AviStreamIndex> indexes(streams.size());
  ScanMoviLists(file_, layout, streams, indexes, reader_.warnings_);
  if (layout.hasIdx1) TakeKeyFlagsOfIdx1(layout, streams, indexes);
  size_t chunks = 0;
  for (const AviStreamIndex& index : indexes) chunks += index.ChunkCount();
  Warn("index rebuilt from the " + std::to_string(chunks) + " chunks of the movi lists");
  reader_.indexRebuilt_ = true;
  return indexes;
}

// What idx1 still says right of the key frames, where the frames' bytes
// cannot tell: its other entries are damaged or lost.
void AviParser::TakeKeyFlagsOfIdx1(const AviLayout& layout, const std::vector<ScanStream>& streams,
                                   std::vector<AviStreamIndex>& indexes) {
  // Restricts the borrowing to video whose rule is kUnknown; where the rule can judge a frame, its
  // answer stands over idx1.
  std::vector<bool> unknown(streams.size());
  for (size_t s = 0; s < streams.size(); ++s)
    unknown[s] = streams[s].video && streams[s].rule == KeyFrameRule::kUnknown;
  std::vector<size_t> taken = TakeIdx1KeyFlags(file_, layout, unknown, indexes);
  for (size_t s = 0; s < taken.size(); ++s) {
    if (taken[s] == 0) continue;
    Warn("stream " + std::to_string(s) + ": the key flags of " + std::to_string(taken[s]) +
         " of its " + std::to_string(indexes[s].ChunkCount()) +
         " frames come from the idx1 entries that match their chunks");
  }
}

std::vector<AviStreamIndex> AviParser::BuildIndexes(const AviLayout& layout,
                                                    const AviHeaders& headers) {
  size_t n = headers.streams.size();
  std::vector<bool> alwaysKey(n);
  bool anyIndx = false;
  for (size_t s = 0; s < n; ++s) {
    // Audio chunks have no key frame distinction to read, so their streams are marked as always
    // key for both loaders.
    alwaysKey[s] = IsAudio(headers.streams[s].data.info);
    anyIndx = anyIndx || headers.streams[s].hasIndx;
  }
  std::vector<AviStreamIndex> indexes(n);
  auto openDml = [&](std::vector<AviStreamIndex>& out, std::vector<std::string>&) {
    return LoadOpenDmlIndexes(file_, headers.streams, alwaysKey, out);
  };
  auto idx1 = [&](std::vector<AviStreamIndex>& out, std::vector<std::string>& notes) {
    return LoadIdx1(file_, layout, alwaysKey, out, notes);
  };
  // The short circuit sets the preference: idx1 is not even read when the OpenDML index passes,
  // and a source that is absent is skipped without a warning.
  bool loaded = (anyIndx && TryIndex("OpenDML index", layout, openDml, indexes)) ||
                (layout.hasIdx1 && TryIndex("idx1", layout, idx1, indexes));
  if (!loaded) {
    if (!anyIndx && !layout.hasIdx1) Warn("the file has no index (idx1 or OpenDML indx)");
    return Rebuild(layout, headers);
  }
  // Reached only with an index taken from the file; a rebuilt one returned above with its key
  // flags already settled by the scan.
  MendKeyFlags(file_, KeyFlagStreamsOf(headers), indexes, reader_.warnings_);
  return indexes;
}

void AviParser::Publish(AviHeaders& headers, std::vector<AviStreamIndex> indexes) {
  // Has to come before the loop, which moves each index away. Such entries only cause a warning
  // and stay in the index.
  if (uint64_t past = CountEntriesPastEnd(file_, indexes); past > 0) {
    Warn(std::to_string(past) + " index entries point past the end of the file (" +
         std::to_string(file_.size()) + " bytes); reading them fails");
  }
  reader_.streams_.reserve(indexes.size());
  for (size_t s = 0; s < indexes.size(); ++s) {
    AviStreamData& data = headers.streams[s].data;
    // Video is always one frame per chunk, whatever its header says.
    uint32_t sampleSize = IsAudio(data.info) ? data.info.sampleSize : 0;
    indexes[s].Finalize(sampleSize);
    uint32_t length = ClampToU32(indexes[s].SampleCount());
    // Compared before the header's value is overwritten, as the indexed count replaces it either
    // way.
    if (data.info.length != length) {
      Warn("stream " + std::to_string(s) + ": the header says " + std::to_string(data.info.length) +
           " samples, the index holds " + std::to_string(length));
    }
    data.info.length = length;
    data.index = std::move(indexes[s]);
    // Runs once the length and index are in place and before the stream is moved into the reader.
    MendStreamTiming(data, headers.main, s, reader_.warnings_);
    reader_.streams_.push_back(std::move(data));
  }
}

void AviParser::FillFileInfo(const AviHeaders& headers) {
  const AviMainHeader& main = headers.main;
  AviFileInfo& info = reader_.fileInfo_;
  info.maxBytesPerSec = main.maxBytesPerSec;
  info.flags = main.flags;
  info.streams = uint32_t(reader_.streams_.size());
  info.suggestedBufferSize = main.suggestedBufferSize;
  info.width = main.width;
  info.height = main.height;
  // Rate over scale gives frames per second: 40000 microseconds per frame gives 1000000 / 40000 =
  // 25.
  info.scale = main.microSecPerFrame;
  info.rate = 1000000;
  info.fileType = "AVI";
  // The length counts the frames the file really holds, so a header cut short
  // or lying does not matter: the first video stream's, as indexed.
  auto video = std::find_if(reader_.streams_.begin(), reader_.streams_.end(),
                            [](const AviStreamData& s) { return IsVideo(s.info); });
  if (video != reader_.streams_.end()) {
    info.length = ClampToU32(video->index.SampleCount());
    Result<BitmapInfoHeader> bitmap = ParseBitmapInfoHeader(video->format);
    // The main header's size wins unless it is 0. A bitmap height may be negative for top-down
    // rows, so -480 gives 480; widening first keeps the most negative 32-bit value from
    // overflowing in abs.
    if (info.width == 0) info.width = uint32_t(std::abs(int64_t(bitmap->width)));
    if (info.height == 0) info.height = uint32_t(std::abs(int64_t(bitmap->height)));
  } else {
    // With no video stream to count, the frame total has to come from the headers, the OpenDML one
    // first.
    info.length = headers.hasDmlh ? headers.dmlhTotalFrames : main.totalFrames;
  }
}

Status AviParser::Parse() {
  Result<AviLayout> layout = ReadAviLayout(file_);
  if (!layout) return layout.status();
  // This assignment replaces the whole list, so it must precede the first Warn or earlier warnings
  // would be lost.
  reader_.warnings_ = std::move(layout->warnings);
  Result<AviHeaders> headers = ReadHeaders(*layout);
  if (!headers) return headers.status();
  for (std::string& w : headers->warnings) Warn(std::move(w));

  bool anyIndx = std::any_of(headers->streams.begin(), headers->streams.end(),
                             [](const AviHeaderStream& s) { return s.hasIndx; });
  // Describes how the file is laid out, not which index was used: it stays true when the OpenDML
  // index is rejected.
  reader_.openDml_ = anyIndx || layout->riffParts > 1;
  reader_.mainHeader_ = headers->main;
  // BuildIndexes finishes before Publish starts moving stream data out of the headers.
  // FillFileInfo follows because it counts and searches the published streams.
  Publish(*headers, BuildIndexes(*layout, *headers));
  FillFileInfo(*headers);
  return Status::Ok();
}

Result<std::shared_ptr<AviReader>> AviReader::Open(const std::string& path) {
  Result<std::shared_ptr<RandomAccessFile>> file = RandomAccessFile::Open(path);
  if (!file) return file.status();
  std::shared_ptr<AviReader> reader(new AviReader());
  reader->file_ = std::move(*file);
  // On failure the half-filled reader is released here and the caller receives only the status,
  // without the warnings gathered so far.
  if (Status s = AviParser(*reader).Parse(); !s) return s;
  return reader;
}

}  // namespace zembrel
