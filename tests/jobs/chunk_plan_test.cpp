// The two-codec pass's division of a movie into chunks that threads encode
// apart: chunks of whole seconds (the pass makes a key frame every second, so
// every chunk starts on one), 4 to 20 seconds long, 20 with a bitrate, and no
// chunks where the movie is encoded in one piece.

#include "jobs/chunk_plan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace zembrel {
namespace {

TEST(ChunkPlanTest, PlansFollowTheMovieTheThreadsAndTheRateControl) {
  struct Case {
    std::string name;
    int count, fps, threads;
    bool afresh, bitrate;
    int chunkFrames, chunks, planThreads;  // all 0: one piece
  };
  const Case cases[] = {
      {"one thread: one piece", 1500, 25, 1, true, false, 0, 0, 0},
      {"encoders that carry state: one piece", 1500, 25, 15, false, false, 0, 0, 0},
      {"no frames", 0, 25, 15, true, false, 0, 0, 0},
      {"no frame rate", 1500, 0, 15, true, false, 0, 0, 0},
      {"60 s on 15 threads, quantiser: 4 s at least", 1500, 25, 15, true, false, 100, 15, 15},
      {"60 s on 15 threads, bitrate: 20 s", 1500, 25, 15, true, true, 500, 3, 3},
      {"60 s on 2 threads: two chunks a thread", 1500, 25, 2, true, false, 375, 4, 2},
      {"600 s on 4 threads: 20 s at most", 15000, 25, 4, true, false, 500, 30, 4},
      {"5 s: a short last chunk", 125, 25, 4, true, false, 100, 2, 2},
      {"a part second counts as a second", 101, 25, 8, true, false, 100, 2, 2},
      {"4 s: one chunk is one piece", 100, 25, 8, true, false, 0, 0, 0},
      {"20 s with a bitrate: one piece", 500, 25, 8, true, true, 0, 0, 0},
      {"30 s with a bitrate: 20 s and 10 s", 750, 25, 8, true, true, 500, 2, 2},
      {"30 fps, bitrate", 1000, 30, 16, true, true, 600, 2, 2},
      // 4 s of it are more frames than an int holds: not chunks of 4 frames
      // (2^32 + 4 wrapped) that start on frames the pass does not make key frames.
      {"a frame rate no chunk can hold", 1000, (1 << 30) + 1, 8, true, false, 0, 0, 0},
      {"the largest frame rate", 1000, INT32_MAX, 8, true, true, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChunkPlan plan = PlanChunks(c.count, c.fps, c.threads, c.afresh, c.bitrate);
    EXPECT_EQ(plan.chunkFrames, c.chunkFrames);
    EXPECT_EQ(plan.chunks, c.chunks);
    EXPECT_EQ(plan.threads, c.planThreads);
    if (plan.chunks == 0) continue;
    // Every chunk starts on a second, holds 4 to 20 of them, and together
    // they hold the movie, the last one no more than it has left.
    EXPECT_EQ(plan.chunkFrames % c.fps, 0);
    EXPECT_GE(plan.chunkFrames / c.fps, c.bitrate ? 20 : 4);
    EXPECT_LE(plan.chunkFrames / c.fps, 20);
    EXPECT_GE(int64_t(plan.chunks) * plan.chunkFrames, c.count);
    EXPECT_LT(int64_t(plan.chunks - 1) * plan.chunkFrames, c.count);
    EXPECT_LE(plan.threads, c.threads);
  }
}

}  // namespace
}  // namespace zembrel
