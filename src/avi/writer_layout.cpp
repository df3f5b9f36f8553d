/*
 * Plans an AVI file as arithmetic on chunk sizes and time bases, without touching the chunks'
 * bytes. Interleave merges the streams into one order by start time and measures the heaviest
 * second, SplitIntoParts cuts that order into RIFF parts and counts what each holds, and
 * PlaceParts turns the counts into offsets. They have to run in that sequence and on the same
 * streams: the order stores nothing but stream numbers, so a chunk is found again by replaying it
 * with one cursor per stream.
 */
#include "avi/writer_layout.h"

#include <deque>
#include <string>

#include "avi/writer_headers.h"

namespace zembrel {
namespace {

// Nanoseconds; 128 bits hold any sample count times any scale.
using Ticks = unsigned __int128;
constexpr Ticks kTicksPerSecond = 1000000000;

// Walks one stream's chunks in order, keeping the sample number of the next one.
struct StreamCursor {
  const LayoutStream* stream = nullptr;
  size_t next = 0;
  uint64_t bytesBefore = 0;

  bool done() const { return next >= stream->chunks.size(); }
  // Bytes that end inside a sample leave it uncounted until later ones complete it: with a
  // sampleSize of 4, 10 bytes are 2 samples.
  uint64_t SamplesBefore() const {
    return stream->sampleSize ? bytesBefore / stream->sampleSize : next;
  }
  // The one division comes last, so rounding down does not add up along the stream. At scale 1001
  // and rate 30000, sample 1 starts at 33366666 ns and sample 30000 at exactly 1001 s. The rate
  // must not be 0: CheckTimeBase ensures that for streams with chunks, and Earliest skips the
  // others.
  Ticks StartTime() const {
    Ticks sample = Ticks(stream->start) + SamplesBefore();
    return sample * stream->scale * kTicksPerSecond / stream->rate;
  }
  uint32_t Advance() {
    uint32_t size = stream->chunks[next++].size;
    bytesBefore += size;
    return size;
  }
};

Status CheckTimeBase(std::span<const LayoutStream> streams) {
  if (streams.size() > kMaxLayoutStreams) {
    return Status::Error(std::to_string(streams.size()) + " streams; an AVI file holds at most " +
                         std::to_string(kMaxLayoutStreams));
  }
  for (size_t i = 0; i < streams.size(); ++i) {
    const LayoutStream& s = streams[i];
    // An empty stream may have a zero scale or rate, since no start time is ever worked out for
    // it.
    if (!s.chunks.empty() && (s.scale == 0 || s.rate == 0)) {
      return Status::Error("stream " + std::to_string(i) + ": scale " + std::to_string(s.scale) +
                           " and rate " + std::to_string(s.rate) + " give its samples no time");
    }
  }
  return Status::Ok();
}

// The stream whose next chunk starts first; ties go to the lower stream number.
int Earliest(const std::vector<StreamCursor>& cursors, Ticks& time) {
  int best = -1;
  for (size_t i = 0; i < cursors.size(); ++i) {
    if (cursors[i].done()) continue;
    Ticks t = cursors[i].StartTime();
    // With no stream chosen yet, the first open one is taken whatever `time` holds from the call
    // before. The strict comparison is what gives ties to the lower number.
    if (best < 0 || t < time) {
      best = int(i);
      time = t;
    }
  }
  return best;
}

// Bytes of the chunks that started within the last second, as chunks arrive in time order.
class OneSecondWindow {
 public:
  void Add(Ticks time, uint64_t bytes) {
    // Times must not decrease from call to call. A chunk exactly one second old is out: with 100
    // bytes each at 0, 0.5 and 1 s, the sum at 1 s is 200. The second is added on the left because
    // the unsigned `time - kTicksPerSecond` would wrap early in the file.
    while (!window_.empty() && window_.front().time + kTicksPerSecond <= time) {
      sum_ -= window_.front().bytes;
      window_.pop_front();
    }
    window_.push_back({time, bytes});
    sum_ += bytes;
    if (sum_ > max_) max_ = sum_;
  }
  uint64_t max() const { return max_; }

 private:
  struct Entry {
    Ticks time;
    uint64_t bytes;
  };
  std::deque<Entry> window_;
  uint64_t sum_ = 0;
  uint64_t max_ = 0;
};

LayoutPart EmptyPart(size_t streams, size_t orderBegin) {
  LayoutPart part;
  part.orderBegin = part.orderEnd = orderBegin;
  part.chunkCount.assign(streams, 0);
  part.samples.assign(streams, 0);
  part.indexOffset.assign(streams, 0);
  return part;
}

// Fills in each part's per-stream chunk and sample counts.
void CountStreams(Layout& layout, const Interleaving& interleaving,
                  std::span<const LayoutStream> streams) {
  std::vector<StreamCursor> cursors(streams.size());
  for (size_t i = 0; i < streams.size(); ++i) cursors[i].stream = &streams[i];
  // The cursors run on from part to part, so the parts must cover the order from its start without
  // gaps.
  for (LayoutPart& part : layout.parts) {
    std::vector<StreamCursor> before = cursors;
    for (size_t i = part.orderBegin; i < part.orderEnd; ++i) {
      part.dataBytes += StoredChunkBytes(cursors[interleaving.order[i]].Advance());
    }
    for (size_t s = 0; s < streams.size(); ++s) {
      part.chunkCount[s] = uint32_t(cursors[s].next - before[s].next);
      // Taking differences of running totals keeps the sum over the parts right when a cut falls
      // inside a sample: at a sampleSize of 4, two parts of 6 bytes count 1 and 2 samples.
      part.samples[s] = cursors[s].SamplesBefore() - before[s].SamplesBefore();
    }
  }
}

uint64_t TotalDataBytes(std::span<const LayoutStream> streams) {
  uint64_t bytes = 0;
  for (const LayoutStream& s : streams) {
    for (const StoredChunk& c : s.chunks) bytes += StoredChunkBytes(c.size);
  }
  return bytes;
}

// What a chunk adds to its part: itself and its ix## entry, its stream's ix##
// header when it is the stream's first chunk there, its idx1 entry in the first part.
uint64_t ChunkCost(uint32_t size, bool firstOfStream, bool firstPart) {
  return StoredChunkBytes(size) + 8 + (firstOfStream ? StandardIndexBytes(0) : 0) +
         (firstPart ? 16 : 0);
}

// Cuts the order where a part would pass `partBytes`; every part gets at
// least one chunk, so a part is at most one chunk over.
std::vector<size_t> OpenDmlCuts(const Interleaving& interleaving,
                                std::span<const LayoutStream> streams, uint64_t headerListBytes,
                                uint64_t partBytes) {
  std::vector<size_t> cuts;
  std::vector<size_t> next(streams.size(), 0);
  std::vector<bool> inPart(streams.size(), false);
  // The first part also pays for the header list and an idx1 without entries; later parts start
  // with their two list headers alone.
  uint64_t bytes = 2 * kListHeaderBytes + headerListBytes + Idx1Bytes(0);
  size_t chunks = 0;
  for (size_t i = 0; i < interleaving.order.size(); ++i) {
    uint8_t s = interleaving.order[i];
    uint32_t size = streams[s].chunks[next[s]++].size;
    if (chunks > 0 && bytes + ChunkCost(size, !inPart[s], cuts.empty()) > partBytes) {
      cuts.push_back(i);
      inPart.assign(streams.size(), false);
      bytes = 2 * kListHeaderBytes;
      chunks = 0;
    }
    // The cost is worked out anew because a cut changes it: the chunk then needs its stream's ix##
    // header again, but no idx1 entry.
    bytes += ChunkCost(size, !inPart[s], cuts.empty());
    inPart[s] = true;
    ++chunks;
  }
  return cuts;
}

}  // namespace

Result<Interleaving> Interleave(std::span<const LayoutStream> streams) {
  if (Status s = CheckTimeBase(streams); !s) return s;
  std::vector<StreamCursor> cursors(streams.size());
  size_t total = 0;
  for (size_t i = 0; i < streams.size(); ++i) {
    cursors[i].stream = &streams[i];
    total += streams[i].chunks.size();
  }
  Interleaving result;
  result.order.reserve(total);
  OneSecondWindow window;
  Ticks time = 0;
  int stream = Earliest(cursors, time);
  while (stream >= 0) {
    result.order.push_back(uint8_t(stream));
    // `time` is still the start of the chunk being added here; the next Earliest overwrites it.
    window.Add(time, StoredChunkBytes(cursors[size_t(stream)].Advance()));
    stream = Earliest(cursors, time);
  }
  result.maxBytesPerSec = window.max();
  return result;
}

Layout SplitIntoParts(const Interleaving& interleaving, std::span<const LayoutStream> streams,
                      uint64_t headerListBytes, uint64_t partBytes) {
  Layout layout;
  uint64_t avi10Bytes = 2 * kListHeaderBytes + headerListBytes + TotalDataBytes(streams) +
                        Idx1Bytes(interleaving.order.size());
  std::vector<size_t> cuts;
  // A file of exactly `partBytes` already becomes OpenDML.
  if (avi10Bytes >= partBytes) {
    layout.openDml = true;
    cuts = OpenDmlCuts(interleaving, streams, headerListBytes, partBytes);
  }
  // Each cut is the end of one part and the start of the next, so the end of the order closes the
  // last one. Cuts 4 and 7 in 10 chunks give 0-4, 4-7 and 7-10; without any chunks there is still
  // one empty part.
  cuts.push_back(interleaving.order.size());
  size_t begin = 0;
  for (size_t end : cuts) {
    layout.parts.push_back(EmptyPart(streams.size(), begin));
    layout.parts.back().orderEnd = end;
    begin = end;
  }
  CountStreams(layout, interleaving, streams);
  return layout;
}

Status PlaceParts(Layout& layout, uint64_t headerListBytes) {
  uint64_t offset = 0;
  for (size_t p = 0; p < layout.parts.size(); ++p) {
    LayoutPart& part = layout.parts[p];
    part.offset = offset;
    part.moviOffset = offset + kListHeaderBytes + (p == 0 ? headerListBytes : 0);
    uint64_t at = part.moviOffset + kListHeaderBytes + part.dataBytes;
    for (size_t s = 0; layout.openDml && s < part.chunkCount.size(); ++s) {
      // A stream without chunks in this part gets no ix## chunk, and its offset stays 0.
      if (part.chunkCount[s] == 0) continue;
      part.indexOffset[s] = at;
      at += StandardIndexBytes(part.chunkCount[s]);
    }
    // Taken before idx1 is added, as the ix## chunks lie inside the movi list and idx1 follows it.
    part.moviBytes = at - part.moviOffset;
    if (p == 0) {
      part.idx1Offset = at;
      at += Idx1Bytes(part.orderEnd - part.orderBegin);
    }
    part.bytes = at - offset;
    // A RIFF size leaves out the 8 bytes of its own id and size field. The movi list lies within
    // the part, so this check covers it too.
    if (part.bytes - 8 > UINT32_MAX) {
      return Status::Error("RIFF part " + std::to_string(p) + " at byte " + std::to_string(offset) +
                           " would hold " + std::to_string(part.bytes) +
                           " bytes, more than a RIFF size can count");
    }
    offset = at;
  }
  layout.totalBytes = offset;
  return Status::Ok();
}

}  // namespace zembrel
