#pragma once

// The rungs of a ladder encoded on several threads: the movie in chunks of
// whole key intervals, each chunk decoded and converted once, in batches of a
// few frames, and every rung of it compressed by an encoder of its own. Any
// thread converts the next batch of a chunk or compresses a batch for one
// rung, so that the threads stay busy whatever the number of chunks and rungs;
// a few chunks are open at a time, and each holds a few batches of pictures,
// so memory follows the thread count, not the number of rungs or the movie's
// length. Every encoder sees its chunk's frames in order from a fresh start:
// the samples do not depend on the threads.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "jobs/decoded_frames.h"
#include "media/cavi_file.h"
#include "media/compressing_stream.h"
#include "oracle/job_threads.h"

namespace zembrel {

// What the rungs made of one chunk: each rung's samples, the frames of the
// original that could not be decoded, and the failure that ended it early.
struct EncodedLadderChunk {
  std::vector<std::vector<EncodedSample>> samples;  // by rung
  std::vector<int> undecodable;
  Status failure;
  int failedRung = -1;
};

// One rung's samples of one chunk, given as soon as the rung has the chunk
// whole: each rung's chunks come in order, the rungs' in any order, so that
// a rung is written while the others are still compressing. A part with a
// failure says that its chunk failed in `failedRung` and holds no samples.
struct EncodedLadderPart {
  size_t chunk = 0;
  size_t rung = 0;
  std::vector<EncodedSample> samples;
  std::vector<int> undecodable;  // the chunk's frames, with its first rung's part
  Status failure;
  int failedRung = -1;
};

struct LadderEncodingPlan {
  std::vector<CompressingStream*> rungs;  // the rungs' streams, with their formats set
  const PackedLayout* layout = nullptr;   // of the original's decoded frames
  std::vector<bool> keys;                 // by frame: a key frame of every rung
  std::vector<int> chunkStarts;           // key frames, ascending, the first 0
  int frameCount = 0;
  // Whether a planned key frame's sample starts a stream by itself.
  std::function<bool(uint32_t fourcc, const EncodedSample&)> startsAStream;
  // Whether the job was aborted: the work ends early and Next gives nothing.
  std::function<bool()> stopped;
};

class LadderEncoding {
 public:
  LadderEncoding(CAVIFile& original, LadderEncodingPlan plan, JobThreadPolicy* policy);
  ~LadderEncoding();
  LadderEncoding(const LadderEncoding&) = delete;
  LadderEncoding& operator=(const LadderEncoding&) = delete;

  // Starts `threads` threads (fewer when the system has no more to give;
  // with none, Next does the work on the caller's thread).
  void Start(int threads);
  // The next part, waiting until a rung has its next chunk whole (the lowest
  // such rung); none after the last and after Stop.
  std::optional<EncodedLadderPart> Next();
  // No work starts any more; the threads end.
  void Stop();

 private:
  struct Batch;
  struct Chunk;
  struct Task;

  bool FindTask(Task& task);
  std::unique_ptr<Chunk> NewChunk(size_t c) const;
  void RunTask(Task& task);
  void Loop();
  bool ChunkDone(const Chunk& chunk) const;
  bool ReadyPart(size_t& rung) const;
  EncodedLadderPart TakePart(size_t rung);
  bool Stopped() const;
  void OpenChunk(Chunk& chunk);
  void ConvertBatch(Chunk& chunk, Batch& batch);
  void EncodeBatch(Chunk& chunk, size_t rung, const Batch& batch, EncodedLadderChunk& out);
  void Finish(Task& task);

  CAVIFile& original_;
  LadderEncodingPlan plan_;
  JobThreadPolicy* policy_;
  size_t window_ = 2;  // chunks open at a time
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool stop_ = false;
  std::vector<std::unique_ptr<Chunk>> chunks_;  // null before they open and once delivered
  size_t delivered_ = 0;                        // chunks every rung has taken
  std::vector<size_t> nextChunk_;               // by rung: the chunk it takes next
};

}  // namespace zembrel
