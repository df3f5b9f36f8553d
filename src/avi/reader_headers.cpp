/*
 * Turns the payload of a header list into an AviHeaders in one walk over its chunks. Parse takes
 * the main header, hands the body of a stream list to ParseStreamList and that of an OpenDML list
 * to ParseOdml, and collects the results in one shared AviHeaders. A stream joins that result only
 * after its header and format have passed the checks, so later code can rely on a positive width
 * and a bounded frame size. Broken or absent required headers end the parse with an error, while
 * surplus streams and a wrong stream count only leave warnings.
 */
#include "avi/reader_headers.h"

#include <algorithm>
#include <limits>

#include "avi/byte_io.h"
#include "avi/chunk.h"
#include "avi/fourcc.h"

namespace zembrel {
namespace {

// A stream name longer than this is not a name.
constexpr size_t kMaxNameBytes = 1024;

// The size test keeps the type load in bounds, and it is also what lets ListBody cut four bytes
// off.
bool IsList(const MemoryChunk& chunk, uint32_t type) {
  return chunk.id == fourcc::kList && chunk.payload.size() >= 4 &&
         LoadLE32(chunk.payload.data()) == type;
}

// Call only on a chunk that IsList accepted, since a payload under four bytes has no body to take.
std::span<const uint8_t> ListBody(const MemoryChunk& chunk) { return chunk.payload.subspan(4); }

// Stops at the first zero byte, or takes the whole capped payload when there is none: "ab", 0,
// "cd" gives "ab".
std::string NameFrom(std::span<const uint8_t> payload) {
  std::span<const uint8_t> head = payload.first(std::min(payload.size(), kMaxNameBytes));
  return std::string(head.begin(), std::find(head.begin(), head.end(), uint8_t(0)));
}

class HeaderParser {
 public:
  explicit HeaderParser(const std::string& path) : path_(path) {}
  Result<AviHeaders> Parse(std::span<const uint8_t> hdrl);

 private:
  Status ParseStreamList(std::span<const uint8_t> strl, AviHeaderStream& stream);
  Status CheckFormat(const AviHeaderStream& stream) const;
  Status CheckPictureSize(const BitmapInfoHeader& header) const;
  void ParseOdml(std::span<const uint8_t> odml);
  // Numbers the stream from zero by counting those already stored, which holds because Parse
  // appends a stream only after ParseStreamList returns.
  std::string StreamName() const {
    return path_ + ": stream " + std::to_string(headers_.streams.size());
  }

  const std::string& path_;
  AviHeaders headers_;
};

// The first strh, strf and indx win and repeats are skipped, while a later strn replaces an
// earlier one.
Status HeaderParser::ParseStreamList(std::span<const uint8_t> strl, AviHeaderStream& stream) {
  bool hasStrh = false;
  bool hasStrf = false;
  MemoryChunkWalker walker(strl);
  for (MemoryChunk chunk; walker.Next(chunk);) {
    if (chunk.id == fourcc::kStrh && !hasStrh) {
      Result<AviStreamInfo> info = ParseStreamHeader(chunk.payload);
      if (!info) return Status::Error(StreamName() + ": " + info.message());
      // The name chunk may come before strh, so the name is saved across the assignment that
      // replaces the whole info.
      std::string name = std::move(stream.data.info.name);
      stream.data.info = *info;
      stream.data.info.name = std::move(name);
      hasStrh = true;
    } else if (chunk.id == fourcc::kStrf && !hasStrf) {
      stream.data.format.assign(chunk.payload.begin(), chunk.payload.end());
      hasStrf = true;
    } else if (chunk.id == fourcc::kStrn) {
      stream.data.info.name = NameFrom(chunk.payload);
    } else if (chunk.id == fourcc::kIndx && !stream.hasIndx) {
      stream.indx.assign(chunk.payload.begin(), chunk.payload.end());
      stream.hasIndx = true;
    }
  }
  if (!hasStrh) return Status::Error(StreamName() + ": no stream header (strh)");
  // Other stream types may go without a format block, and CheckFormat lets them through.
  bool needsFormat =
      stream.data.info.fccType == fourcc::kVids || stream.data.info.fccType == fourcc::kAuds;
  if (needsFormat && !hasStrf) return Status::Error(StreamName() + ": no stream format (strf)");
  // Checked after the walk because strf may be stored before the strh that says how to read it.
  return CheckFormat(stream);
}

Status HeaderParser::CheckFormat(const AviHeaderStream& stream) const {
  if (stream.data.info.fccType == fourcc::kVids) {
    auto bitmap = ParseBitmapInfoHeader(stream.data.format);
    if (!bitmap) return Status::Error(StreamName() + ": " + bitmap.message());
    return CheckPictureSize(*bitmap);
  } else if (stream.data.info.fccType == fourcc::kAuds) {
    if (auto wave = ParseWaveFormat(stream.data.format); !wave) {
      return Status::Error(StreamName() + ": " + wave.message());
    }
  }
  return Status::Ok();
}

// Every user of a video format takes its width and height for a picture's, so
// a header that cannot describe one is refused here, before anything sizes,
// negates or multiplies them.
Status HeaderParser::CheckPictureSize(const BitmapInfoHeader& h) const {
  std::string what = StreamName() + ": video format (BITMAPINFOHEADER): ";
  if (h.width <= 0) {
    return Status::Error(what + "width " + std::to_string(h.width) + " cannot be a picture's");
  }
  // The smallest 32-bit value has no positive counterpart in 32 bits, so code that negates a
  // height would overflow on it.
  if (h.height == 0 || h.height == std::numeric_limits<int32_t>::min()) {
    return Status::Error(what + "height " + std::to_string(h.height) + " cannot be a picture's");
  }
  uint64_t width = uint64_t(h.width);
  // A negative height marks rows stored top down; it is widened before negating, and only its
  // magnitude counts for the size.
  uint64_t height = h.height < 0 ? uint64_t(-int64_t(h.height)) : uint64_t(h.height);
  // 65536x32768 is 2^31 pixels, one over the limit, and is refused.
  bool tooLarge = width * height > uint64_t(std::numeric_limits<int32_t>::max());
  // With fewer than 2^31 pixels of at most 2^16 bits, the bytes fit 64 bits.
  if (!tooLarge) {
    // Rows are padded to four bytes: 3 pixels at 24 bits are 72 bits, which round up to 12 bytes.
    // 32768x32768 at 32 bits passes the pixel limit but needs 2^32 bytes, one more than 32 bits
    // can count.
    uint64_t bytes = (width * h.bitCount + 31) / 32 * 4 * height;
    tooLarge = bytes > std::numeric_limits<uint32_t>::max();
  }
  if (tooLarge) {
    return Status::Error(what + "frame size " + std::to_string(h.width) + "x" +
                         std::to_string(h.height) + " at " + std::to_string(h.bitCount) +
                         " bits is more than a picture can be");
  }
  return Status::Ok();
}

void HeaderParser::ParseOdml(std::span<const uint8_t> odml) {
  MemoryChunkWalker walker(odml);
  for (MemoryChunk chunk; walker.Next(chunk);) {
    // A dmlh too short for its frame count is passed over, so a later one in the same list can
    // still supply it.
    if (chunk.id != fourcc::kDmlh || chunk.payload.size() < 4) continue;
    headers_.hasDmlh = true;
    headers_.dmlhTotalFrames = LoadLE32(chunk.payload.data());
    return;
  }
}

Result<AviHeaders> HeaderParser::Parse(std::span<const uint8_t> hdrl) {
  bool hasAvih = false;
  size_t ignoredStreams = 0;
  MemoryChunkWalker walker(hdrl);
  for (MemoryChunk chunk; walker.Next(chunk);) {
    if (chunk.id == fourcc::kAvih && !hasAvih) {
      Result<AviMainHeader> main = ParseMainHeader(chunk.payload);
      if (!main) return Status::Error(path_ + ": " + main.message());
      headers_.main = *main;
      hasAvih = true;
    } else if (IsList(chunk, fourcc::kStrl)) {
      // Surplus lists are counted but not parsed, so a malformed one among them cannot fail the
      // file.
      if (headers_.streams.size() == kMaxAviStreams) {
        ++ignoredStreams;
        continue;
      }
      AviHeaderStream stream;
      if (Status s = ParseStreamList(ListBody(chunk), stream); !s) return s;
      headers_.streams.push_back(std::move(stream));
    } else if (IsList(chunk, fourcc::kOdml)) {
      ParseOdml(ListBody(chunk));
    }
  }
  if (!hasAvih) return Status::Error(path_ + ": no main header (avih)");
  if (ignoredStreams > 0) {
    headers_.warnings.push_back(std::to_string(ignoredStreams) + " stream lists past the first " +
                                std::to_string(kMaxAviStreams) + " ignored");
  }
  if (headers_.main.streams != headers_.streams.size()) {
    headers_.warnings.push_back("main header counts " + std::to_string(headers_.main.streams) +
                                " streams, the header list holds " +
                                std::to_string(headers_.streams.size()));
  }
  // Moves the result out of the member, so a parser serves one Parse call.
  return std::move(headers_);
}

}  // namespace

Result<AviHeaders> ParseAviHeaders(std::span<const uint8_t> hdrl, const std::string& path) {
  return HeaderParser(path).Parse(hdrl);
}

}  // namespace zembrel
