#include "jobs/ladder_encoding.h"

#include <algorithm>
#include <chrono>
#include <system_error>

namespace zembrel {

namespace {

constexpr int kKeyFlag = int(kAviIfKeyFrame);
// Frames converted in one go, and how many batches a chunk converts ahead of
// its slowest rung.
constexpr int kBatchFrames = 8;
constexpr int kBatchesAhead = 3;

}  // namespace

struct LadderEncoding::Batch {
  int first = 0;
  int end = 0;
  std::vector<std::unique_ptr<EncoderPicture>> pictures;
  size_t rungsLeft = 0;  // rungs that have not compressed it yet
};

// One chunk while it is open. The fields a task works on belong to the thread
// the task marks (`converting`, `busy`); the rest changes under the lock.
struct LadderEncoding::Chunk {
  int first = 0;
  int end = 0;
  int batchCount = 0;
  std::unique_ptr<CAVIStream> read;  // the chunk's own read of the original
  std::vector<std::unique_ptr<FrameEncoder>> encoders;
  std::vector<std::shared_ptr<Batch>> batches;  // by number; dropped once every rung has it
  std::shared_ptr<Batch> lastConverted;         // the converter's, for repeating a frame
  int converted = 0;
  bool converting = false;
  std::vector<int> encoded;  // by rung: batches compressed
  std::vector<bool> busy;    // by rung: a thread is compressing
  bool failed = false;
  EncodedLadderChunk result;
};

struct LadderEncoding::Task {
  Chunk* chunk = nullptr;
  bool convert = false;
  size_t rung = 0;
  std::shared_ptr<Batch> batch;  // to compress
  Status failure;
  int failedRung = -1;
};

LadderEncoding::LadderEncoding(CAVIFile& original, LadderEncodingPlan plan, JobThreadPolicy* policy)
    : original_(original), plan_(std::move(plan)), policy_(policy) {
  chunks_.resize(plan_.chunkStarts.size());
  nextChunk_.assign(plan_.rungs.size(), 0);
}

LadderEncoding::~LadderEncoding() { Stop(); }

void LadderEncoding::Start(int threads) {
  size_t rungs = std::max<size_t>(plan_.rungs.size(), 1);
  // Enough chunks open that every thread finds a rung to compress, and one more
  // to convert ahead.
  window_ = std::max<size_t>(2, (size_t(threads) + rungs - 1) / rungs + 1);
  for (int i = 0; i < threads; ++i) {
    try {
      threads_.push_back(StartJobThread(policy_, [this] { Loop(); }));
    } catch (const std::system_error&) {
      break;
    }
  }
}

void LadderEncoding::Stop() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  for (std::thread& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
  threads_.clear();
}

std::optional<EncodedLadderPart> LadderEncoding::Next() {
  std::unique_lock lock(mutex_);
  size_t rung = 0;
  auto ready = [&] { return stop_ || ReadyPart(rung); };
  if (threads_.empty()) {
    // No thread: the work is done here, task by task.
    Task task;
    while (!ready() && FindTask(task)) {
      lock.unlock();
      RunTask(task);
      lock.lock();
      Finish(task);
    }
  } else {
    // Stopping is a flag of the caller's, looked at now and then.
    while (!ready() && !Stopped()) changed_.wait_for(lock, std::chrono::milliseconds(50));
  }
  if (stop_ || !ReadyPart(rung)) return std::nullopt;
  EncodedLadderPart part = TakePart(rung);
  lock.unlock();
  changed_.notify_all();
  return part;
}

// Under the lock: the lowest rung whose next chunk it has whole, or whose
// next chunk failed and has no task working on it any more.
bool LadderEncoding::ReadyPart(size_t& rung) const {
  for (size_t r = 0; r < nextChunk_.size(); ++r) {
    size_t c = nextChunk_[r];
    if (c >= chunks_.size() || !chunks_[c]) continue;
    const Chunk& chunk = *chunks_[c];
    bool done =
        chunk.failed ? ChunkDone(chunk) : chunk.encoded[r] == chunk.batchCount && !chunk.busy[r];
    if (done) {
      rung = r;
      return true;
    }
  }
  return false;
}

// Under the lock: the rung's part of its next chunk; a chunk every rung has
// taken is dropped, and the window moves on.
EncodedLadderPart LadderEncoding::TakePart(size_t rung) {
  size_t c = nextChunk_[rung];
  Chunk& chunk = *chunks_[c];
  EncodedLadderPart part;
  part.chunk = c;
  part.rung = rung;
  if (chunk.failed) {
    part.failure = chunk.result.failure;
    part.failedRung = chunk.result.failedRung;
    stop_ = true;
    return part;
  }
  part.samples = std::move(chunk.result.samples[rung]);
  if (rung == 0) part.undecodable = std::move(chunk.result.undecodable);
  ++nextChunk_[rung];
  while (delivered_ < chunks_.size() && std::all_of(nextChunk_.begin(), nextChunk_.end(),
                                                    [&](size_t n) { return n > delivered_; })) {
    chunks_[delivered_].reset();
    ++delivered_;
  }
  return part;
}

bool LadderEncoding::Stopped() const { return plan_.stopped && plan_.stopped(); }

// A failed chunk is done once no task works on it any more.
bool LadderEncoding::ChunkDone(const Chunk& chunk) const {
  if (chunk.failed) {
    bool busy = std::any_of(chunk.busy.begin(), chunk.busy.end(), [](bool b) { return b; });
    return !chunk.converting && !busy;
  }
  return std::all_of(chunk.encoded.begin(), chunk.encoded.end(),
                     [&](int n) { return n == chunk.batchCount; });
}

// Under the lock: the earliest open chunk's work that can start, its rung
// with the most batches left to compress or the conversion that its slowest
// rung waits for (the lowest rung on a tie). A chunk lasts as long as its
// slowest rung, whose batches one encoder takes in turn: starting that rung
// first keeps the other threads from ending on it alone. The earliest chunk
// goes first so that its rungs are written while later ones compress. Chunks
// open as the window moves.
bool LadderEncoding::FindTask(Task& task) {
  size_t end = std::min(chunks_.size(), delivered_ + window_);
  for (size_t c = delivered_; c < end; ++c) {
    if (!chunks_[c]) chunks_[c] = NewChunk(c);
    Chunk& chunk = *chunks_[c];
    if (chunk.failed) continue;
    int slowest = *std::min_element(chunk.encoded.begin(), chunk.encoded.end());
    bool convert = !chunk.converting && chunk.converted < chunk.batchCount &&
                   chunk.converted - slowest < kBatchesAhead;
    int mostLeft = convert ? chunk.batchCount - slowest : -1;
    size_t rung = plan_.rungs.size();
    for (size_t r = 0; r < plan_.rungs.size(); ++r) {
      if (chunk.busy[r] || chunk.encoded[r] >= chunk.converted) continue;
      if (chunk.batchCount - chunk.encoded[r] > mostLeft) {
        mostLeft = chunk.batchCount - chunk.encoded[r];
        rung = r;
      }
    }
    if (rung < plan_.rungs.size()) {
      chunk.busy[rung] = true;
      task = Task{&chunk, false, rung, chunk.batches[size_t(chunk.encoded[rung])], Status(), -1};
      return true;
    }
    if (convert) {
      chunk.converting = true;
      task = Task{&chunk, true, 0, nullptr, Status(), -1};
      return true;
    }
  }
  return false;
}

std::unique_ptr<LadderEncoding::Chunk> LadderEncoding::NewChunk(size_t c) const {
  auto chunk = std::make_unique<Chunk>();
  chunk->first = plan_.chunkStarts[c];
  chunk->end = c + 1 < plan_.chunkStarts.size() ? plan_.chunkStarts[c + 1] : plan_.frameCount;
  chunk->batchCount = (chunk->end - chunk->first + kBatchFrames - 1) / kBatchFrames;
  chunk->batches.resize(size_t(chunk->batchCount));
  chunk->encoded.assign(plan_.rungs.size(), 0);
  chunk->busy.assign(plan_.rungs.size(), false);
  chunk->result.samples.resize(plan_.rungs.size());
  return chunk;
}

void LadderEncoding::Loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    Task task;
    changed_.wait(lock, [&] { return stop_ || delivered_ >= chunks_.size() || FindTask(task); });
    if (!task.chunk) return;
    lock.unlock();
    PassPausePoint(policy_);
    RunTask(task);
    lock.lock();
    Finish(task);
    changed_.notify_all();
  }
}

void LadderEncoding::RunTask(Task& task) {
  Chunk& chunk = *task.chunk;
  if (task.convert) {
    if (chunk.encoders.empty()) OpenChunk(chunk);
    if (chunk.result.failedRung >= 0) return;
    auto batch = std::make_shared<Batch>();
    batch->first = chunk.first + chunk.converted * kBatchFrames;
    batch->end = std::min(batch->first + kBatchFrames, chunk.end);
    ConvertBatch(chunk, *batch);
    task.batch = std::move(batch);
  } else {
    EncodeBatch(chunk, task.rung, *task.batch, chunk.result);
  }
}

// Under the lock: what the task did becomes the chunk's.
void LadderEncoding::Finish(Task& task) {
  Chunk& chunk = *task.chunk;
  if (Stopped()) stop_ = true;
  if (task.convert) {
    chunk.converting = false;
    if (chunk.result.failedRung >= 0) {
      chunk.failed = true;
      return;
    }
    // Cut short by a stop: nothing compresses it.
    if (int(task.batch->pictures.size()) != task.batch->end - task.batch->first) {
      stop_ = true;
      return;
    }
    task.batch->rungsLeft = plan_.rungs.size();
    chunk.batches[size_t(chunk.converted)] = task.batch;
    chunk.lastConverted = task.batch;
    ++chunk.converted;
    return;
  }
  chunk.busy[task.rung] = false;
  if (task.failedRung >= 0 || (chunk.result.failedRung == int(task.rung))) {
    chunk.failed = true;
    return;
  }
  int number = chunk.encoded[task.rung]++;
  if (--task.batch->rungsLeft == 0) chunk.batches[size_t(number)].reset();
}

void LadderEncoding::OpenChunk(Chunk& chunk) {
  chunk.read = std::make_unique<CAVIStream>();
  chunk.read->Open(original_.GetReader(), original_.GetFirstVideo());
  for (size_t rung = 0; rung < plan_.rungs.size(); ++rung) {
    auto encoder = plan_.rungs[rung]->NewEncoder(chunk.first, 1);
    if (!encoder) {
      std::lock_guard lock(mutex_);
      chunk.result.failure = encoder.status();
      chunk.result.failedRung = int(rung);
      return;
    }
    chunk.encoders.push_back(std::move(*encoder));
  }
}

// Decoded and converted once for every rung (one codec: all take the first
// rung's pictures). A frame that cannot be decoded repeats the one before;
// the chunk's first repeats the last frame before it that decodes.
void LadderEncoding::ConvertBatch(Chunk& chunk, Batch& batch) {
  FrameEncoder& converter = *chunk.encoders[0];
  CompressingStream& stream = *plan_.rungs[0];
  EncodedLadderChunk& result = chunk.result;
  auto fail = [&](const Status& s) {
    std::lock_guard lock(mutex_);
    result.failure = s;
    result.failedRung = 0;
  };
  for (int i = batch.first; i < batch.end && !Stopped(); ++i) {
    auto made = converter.NewPicture();
    if (!made) return fail(made.status());
    EncoderPicture& picture = **made;
    batch.pictures.push_back(std::move(*made));
    std::span<const uint8_t> pixels = DecodedPixels(*chunk.read, i, *plan_.layout);
    if (!pixels.empty()) {
      if (Status s = stream.ConvertWith(converter, pixels, picture); !s) return fail(s);
      continue;
    }
    result.undecodable.push_back(i);
    const EncoderPicture* before = nullptr;
    if (batch.pictures.size() > 1) {
      before = batch.pictures[batch.pictures.size() - 2].get();
    } else if (chunk.lastConverted) {
      before = chunk.lastConverted->pictures.back().get();
    }
    if (before) {
      if (Status s = converter.CopyPicture(*before, picture); !s) return fail(s);
      continue;
    }
    for (int j = i - 1; j >= 0; --j) {
      pixels = DecodedPixels(*chunk.read, j, *plan_.layout);
      if (pixels.empty()) continue;
      if (Status s = stream.ConvertWith(converter, pixels, picture); !s) return fail(s);
      break;
    }  // none: black, as made
  }
}

// A planned key frame must come out as one that starts a stream; an intra
// picture an encoder made on its own elsewhere stays an ordinary frame, so
// that all rungs have the same key frames.
void LadderEncoding::EncodeBatch(Chunk& chunk, size_t rung, const Batch& batch,
                                 EncodedLadderChunk& out) {
  FrameEncoder& encoder = *chunk.encoders[rung];
  std::vector<EncodedSample>& samples = out.samples[rung];
  for (int i = batch.first; i < batch.end && !Stopped(); ++i) {
    bool key = plan_.keys[size_t(i)];
    EncodedSample sample;
    const EncoderPicture& picture = *batch.pictures[size_t(i - batch.first)];
    Status s = plan_.rungs[rung]->EncodeWith(encoder, picture, key ? kKeyFlag : 0, sample);
    if (s && key && !(sample.key && plan_.startsAStream(encoder.FourCC(), sample))) {
      s = Status::Error("frame " + std::to_string(i) +
                        " is not a key frame that starts a stream of its own");
    }
    if (!s) {
      std::lock_guard lock(mutex_);
      if (out.failedRung < 0) {
        out.failure = s;
        out.failedRung = int(rung);
      }
      return;
    }
    sample.key = key;
    samples.push_back(std::move(sample));
  }
}

}  // namespace zembrel
