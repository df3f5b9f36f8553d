#include "jobs/chunk_plan.h"

#include <algorithm>
#include <cstdint>

namespace zembrel {
namespace {

// Chunks start on frames that both encoders make key frames, multiples of the
// frame rate; a few chunks a thread, none shorter than kMinChunkSeconds (the
// encoders' start costs something), none longer than kMaxChunkSeconds (a
// chunk's samples wait in memory until the chunks before it are written).
constexpr int kMinChunkSeconds = 4;
constexpr int kMaxChunkSeconds = 20;

}  // namespace

ChunkPlan PlanChunks(int count, int fps, int threads, bool encodersAfresh, bool bitrate) {
  if (threads < 2 || !encodersAfresh || fps < 1 || count < 1) return {};
  int64_t seconds = (int64_t(count) + fps - 1) / fps;
  int64_t perChunk = (seconds + 2 * threads - 1) / (2 * threads);
  // A rate control starts afresh in each chunk and needs a while to meet its
  // target: long chunks keep the size near that of one piece.
  perChunk = std::clamp<int64_t>(perChunk, bitrate ? kMaxChunkSeconds : kMinChunkSeconds,
                                 kMaxChunkSeconds);
  ChunkPlan plan;
  if (perChunk * fps >= count) return {};  // one chunk; also no int overflow for a huge rate
  plan.chunkFrames = int(perChunk * fps);
  plan.chunks = int((int64_t(count) + plan.chunkFrames - 1) / plan.chunkFrames);
  if (plan.chunks < 2) return {};
  plan.threads = std::min(threads, plan.chunks);
  return plan;
}

}  // namespace zembrel
