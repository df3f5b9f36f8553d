#pragma once

// How the two-codec pass divides a movie into chunks that threads encode apart
// (compression_pass.cpp, chunk_encoder.h).

namespace zembrel {

// Chunks of the movie, each encoded whole by one thread: how many frames each
// holds, and how many threads encode them; none where the pass encodes in one
// piece.
struct ChunkPlan {
  int chunkFrames = 0;
  int chunks = 0;
  int threads = 0;
};

// The plan for `count` frames at `fps` frames a second on `threads` threads.
// `encodersAfresh`: both encoders start afresh at every key frame, so chunks
// can be encoded apart; `bitrate`: a rate control aims at a bitrate.
ChunkPlan PlanChunks(int count, int fps, int threads, bool encodersAfresh, bool bitrate);

}  // namespace zembrel
