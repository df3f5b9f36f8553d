#pragma once

// The two-codec pass in chunks: one thread's encoding of a chunk of the
// original (chunk_plan.h says which) for both the LOW and the FAST movie.

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "avi/status.h"
#include "jobs/decoded_frames.h"
#include "media/cavi_stream.h"
#include "media/compressing_stream.h"
#include "oracle/job_threads.h"

namespace zembrel {

// What one thread made of a chunk: each movie's samples, the frames it could
// not decode, and the failure that ended it early.
struct EncodedChunk {
  std::array<std::vector<EncodedSample>, 2> samples;
  std::vector<int> undecodable;
  Status failure;
  int failedStream = -1;  // 0 LOW, 1 FAST
};

// Encodes frames first .. end - 1 of `video` (a stream of the thread's own)
// with encoders of its own for the LOW and the FAST stream, each frame decoded
// and converted once. A frame that cannot be decoded repeats the one before,
// which may lie before the chunk.
class ChunkEncoder {
 public:
  ChunkEncoder(std::array<CompressingStream*, 2> streams, CAVIStream& video,
               const PackedLayout& layout, int fps)
      : streams_(streams), video_(video), layout_(layout), fps_(fps) {}

  EncodedChunk Encode(int first, int end, JobThreadPolicy* policy,
                      const std::function<bool()>& stopped);

 private:
  bool Open(int first, EncodedChunk& chunk);
  bool Convert(std::span<const uint8_t> pixels, size_t slot, EncodedChunk& chunk);
  // The last frame before the chunk that decodes; black when there is none.
  bool StandInBefore(int first, size_t slot, EncodedChunk& chunk);
  bool RepeatPrevious(size_t slot, EncodedChunk& chunk);
  bool Compress(size_t slot, bool key, EncodedChunk& chunk);
  static bool Failed(EncodedChunk& chunk, size_t which, const Status& failure);

  std::array<CompressingStream*, 2> streams_;
  CAVIStream& video_;
  const PackedLayout& layout_;
  int fps_;
  std::array<std::unique_ptr<FrameEncoder>, 2> encoders_;
  // Two of each encoder's kind in turn: a codec may keep the one sent last.
  std::array<std::array<std::unique_ptr<EncoderPicture>, 2>, 2> pictures_;
  bool shared_ = false;
};

}  // namespace zembrel
