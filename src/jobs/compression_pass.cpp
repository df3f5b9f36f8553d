// Modes 3 and 4 of the creation job: the original is decoded once, frame by
// frame, and every frame goes to the LOW and the FAST codec; the original's
// audio is copied into both movies unchanged. Each movie gets its samples in
// time order (before each frame, the audio that starts earlier), so it is
// written in place as it goes and needs no more disk than its own size; it
// shows under its name only when it is complete, and an aborted or failed pass
// leaves none, and any old file of that name as it was.

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "codec/ladder_codecs.h"
#include "jobs/chunk_plan.h"
#include "jobs/compressing_output.h"
#include "jobs/creation_job.h"
#include "media/compressing_stream.h"
#include "media/messages.h"
#include "oracle/job_threads.h"
#include "oracle/ordered_work.h"

namespace zembrel {

namespace {

constexpr int kKeyFlag = int(kAviIfKeyFrame);

// Audio goes in the media layer's chunks: 32768 bytes of whole samples, or
// one stored sample each where samples have no fixed size.
int64_t AudioPieceSamples(CAVIStream& audio) {
  constexpr int kAudioChunkBytes = 32768;
  int sampleSize = audio.GetSampleSize();
  return sampleSize > 0 && sampleSize <= kAudioChunkBytes ? kAudioChunkBytes / sampleSize : 1;
}

std::string Printf(const char* format, int a, int b = 0) {
  char text[128];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

// "3, 7 and 9", at most the first ten, then how many there were in all.
std::string FrameList(const std::vector<int>& frames) {
  constexpr size_t kShown = 10;
  std::string text;
  size_t shown = std::min(frames.size(), kShown);
  for (size_t i = 0; i < shown; ++i) {
    if (i > 0) text += (i + 1 == shown && frames.size() <= kShown) ? " and " : ", ";
    text += std::to_string(frames[i]);
  }
  if (frames.size() > kShown) text += " ... (" + std::to_string(frames.size()) + " in all)";
  return text;
}

// The final copies intervals of both movies into one stream: one decoder
// must play them both.
std::string DecoderRefusal(const CompressionOptions& low, const CompressionOptions& fast) {
  std::string lowDecoder = DecoderOf(low);
  std::string fastDecoder = DecoderOf(fast);
  if (lowDecoder == fastDecoder) return "";
  auto named = [](const std::string& decoder) {
    return decoder.empty() ? std::string("no decoder known here") : "the " + decoder + " decoder";
  };
  return "The LOW codec setting " + FormatCompressionOptions(low) + " and the FAST codec setting " +
         FormatCompressionOptions(fast) +
         " make movies that one decoder cannot play in one stream: the LOW movie is played by " +
         named(lowDecoder) + ", the FAST movie by " + named(fastDecoder) + ".";
}

// Where the pipeline hands a converted frame to be compressed and appended:
// stream `which` (0 LOW, 1 FAST), frame number `frame`, key flag in `flags`.
using FrameSink =
    std::function<Status(size_t which, int64_t frame, const EncoderPicture& picture, int flags)>;

// Hands each decoded frame to the LOW and the FAST compressing stream. The
// caller's thread converts the frame into the codecs' picture format, once for
// both when they take the same; each stream compresses on a thread of its own,
// from a small ring of reused pictures, while the caller decodes and converts
// the next frame; each stream still gets its frames in order, through `sink`.
// The first failure stops both.
class TwoCodecPipeline {
 public:
  // The compressing threads follow `policy`; with `threaded` false both
  // streams compress on the caller's thread.
  TwoCodecPipeline(CompressingStream& low, CompressingStream& fast, FrameSink sink,
                   JobThreadPolicy* policy, bool threaded)
      : streams_{&low, &fast}, sink_(std::move(sink)), policy_(policy), inPlace_(!threaded) {}
  ~TwoCodecPipeline() { StopThreads(); }
  TwoCodecPipeline(const TwoCodecPipeline&) = delete;
  TwoCodecPipeline& operator=(const TwoCodecPipeline&) = delete;

  // Makes the pictures and starts the threads; false when a stream cannot make
  // its pictures (Finish says why).
  bool Start() {
    bool shared = streams_[1]->TakesPicturesOf(*streams_[0]);
    for (Slot& slot : slots_) {
      for (size_t which = 0; which < (shared ? 1 : streams_.size()); ++which) {
        Result<std::unique_ptr<EncoderPicture>> picture = streams_[which]->NewPicture();
        if (!picture) return Fail(which, picture.status());
        slot.pictures[which] = std::move(*picture);
      }
    }
    for (size_t which = 0; !inPlace_ && which < streams_.size(); ++which) {
      try {
        threads_[which] = StartJobThread(policy_, [this, which] { EncodeLoop(which); });
      } catch (const std::system_error&) {
        inPlace_ = true;  // no thread to be had: compress on the caller's thread
      }
    }
    if (inPlace_) StopThreads();
    return true;
  }
  // Converts the next frame into the next slot, once both codecs are done with
  // what it held, and hands it over; empty pixels repeat the frame before.
  // False when a codec has failed.
  bool Add(std::span<const uint8_t> pixels, bool key) {
    if (!WaitForFreeSlot()) return false;
    Slot& slot = slots_[size_t(handed_ % kSlots)];
    for (size_t which = 0; which < streams_.size(); ++which) {
      if (!slot.pictures[which]) continue;
      Status made = pixels.empty() ? RepeatPrevious(which, slot)
                                   : streams_[which]->Convert(pixels, *slot.pictures[which]);
      if (!made) return Fail(which, made);
    }
    if (inPlace_) {
      for (size_t which = 0; which < streams_.size(); ++which) {
        Status written = sink_(which, handed_, slot.Picture(which), key ? kKeyFlag : 0);
        if (!Done(which, handed_ + 1, written)) return false;
      }
      ++handed_;
      return true;
    }
    {
      std::lock_guard lock(mutex_);
      slot.key = key;
      ++handed_;
    }
    changed_.notify_all();
    return true;
  }
  // Waits until both codecs have written every frame handed over (or one failed).
  Status Finish() {
    StopThreads();
    return failure_;
  }
  // 0 the LOW, 1 the FAST stream, -1 none.
  int FailedStream() const { return failedStream_; }

 private:
  static constexpr size_t kSlots = 4;
  struct Slot {
    // Of each stream; the FAST one is empty when it compresses LOW's pictures.
    std::array<std::unique_ptr<EncoderPicture>, 2> pictures;
    bool key = false;
    const EncoderPicture& Picture(size_t which) const {
      return pictures[which] ? *pictures[which] : *pictures[0];
    }
  };

  int64_t Slowest() const { return std::min(encoded_[0], encoded_[1]); }

  bool WaitForFreeSlot() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return failed_ || handed_ - Slowest() < int64_t(kSlots); });
    return !failed_;
  }

  // The codecs may still be reading the slot before: it is only read here.
  Status RepeatPrevious(size_t which, Slot& slot) {
    if (handed_ == 0) return Status::Ok();  // black, as made
    const Slot& previous = slots_[size_t((handed_ - 1) % kSlots)];
    return streams_[which]->CopyPicture(*previous.pictures[which], *slot.pictures[which]);
  }

  void EncodeLoop(size_t which) {
    for (int64_t next = 0;; ++next) {
      const Slot* slot;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return failed_ || finishing_ || handed_ > next; });
        if (failed_ || handed_ <= next) return;
        slot = &slots_[size_t(next % kSlots)];
      }
      PassPausePoint(policy_);
      Status written = sink_(which, next, slot->Picture(which), slot->key ? kKeyFlag : 0);
      if (!Done(which, next + 1, written)) return;
    }
  }

  // Notes that `which` has written `encoded` frames; false (and the pipeline
  // stopped) when `written` failed.
  bool Done(size_t which, int64_t encoded, const Status& written) {
    if (!written) return Fail(which, written);
    {
      std::lock_guard lock(mutex_);
      encoded_[which] = encoded;
    }
    changed_.notify_all();
    return true;
  }

  // The first failure stops both streams; always false.
  bool Fail(size_t which, const Status& failure) {
    {
      std::lock_guard lock(mutex_);
      if (!failed_) {
        failed_ = true;
        failure_ = failure;
        failedStream_ = int(which);
      }
    }
    changed_.notify_all();
    return false;
  }

  void StopThreads() {
    {
      std::lock_guard lock(mutex_);
      finishing_ = true;
    }
    changed_.notify_all();
    for (std::thread& thread : threads_) {
      if (thread.joinable()) thread.join();
    }
  }

  std::array<CompressingStream*, 2> streams_;
  FrameSink sink_;
  JobThreadPolicy* policy_;
  std::array<Slot, kSlots> slots_;
  std::array<std::thread, 2> threads_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int64_t handed_ = 0;  // written by the caller's thread only
  std::array<int64_t, 2> encoded_{0, 0};
  bool finishing_ = false;
  bool failed_ = false;
  Status failure_;
  int failedStream_ = -1;
  bool inPlace_;
};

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

namespace {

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
                      const std::function<bool()>& stopped) {
    EncodedChunk chunk;
    if (!Open(first, chunk)) return chunk;
    for (int i = first; i < end && !stopped(); ++i) {
      PassPausePoint(policy);
      size_t slot = size_t(i - first) % 2;
      std::span<const uint8_t> pixels = DecodedPixels(video_, i, layout_);
      bool made;
      if (!pixels.empty()) {
        made = Convert(pixels, slot, chunk);
      } else {
        chunk.undecodable.push_back(i);
        made = i == first ? StandInBefore(first, slot, chunk) : RepeatPrevious(slot, chunk);
      }
      if (!made || !Compress(slot, i % fps_ == 0, chunk)) break;
    }
    return chunk;
  }

 private:
  bool Open(int first, EncodedChunk& chunk) {
    for (size_t which = 0; which < 2; ++which) {
      auto encoder = streams_[which]->NewEncoder(first, 1);
      if (!encoder) return Failed(chunk, which, encoder.status());
      encoders_[which] = std::move(*encoder);
    }
    shared_ = encoders_[1]->PictureKind() == encoders_[0]->PictureKind();
    for (size_t which = 0; which < (shared_ ? 1 : 2); ++which) {
      for (auto& picture : pictures_[which]) {
        auto made = encoders_[which]->NewPicture();
        if (!made) return Failed(chunk, which, made.status());
        picture = std::move(*made);
      }
    }
    return true;
  }

  bool Convert(std::span<const uint8_t> pixels, size_t slot, EncodedChunk& chunk) {
    for (size_t which = 0; which < (shared_ ? 1 : 2); ++which) {
      Status s = streams_[which]->ConvertWith(*encoders_[which], pixels, *pictures_[which][slot]);
      if (!s) return Failed(chunk, which, s);
    }
    return true;
  }

  // The last frame before the chunk that decodes; black when there is none.
  bool StandInBefore(int first, size_t slot, EncodedChunk& chunk) {
    for (int i = first - 1; i >= 0; --i) {
      std::span<const uint8_t> pixels = DecodedPixels(video_, i, layout_);
      if (!pixels.empty()) return Convert(pixels, slot, chunk);
    }
    return true;
  }

  bool RepeatPrevious(size_t slot, EncodedChunk& chunk) {
    for (size_t which = 0; which < (shared_ ? 1 : 2); ++which) {
      Status s =
          encoders_[which]->CopyPicture(*pictures_[which][slot ^ 1], *pictures_[which][slot]);
      if (!s) return Failed(chunk, which, s);
    }
    return true;
  }

  bool Compress(size_t slot, bool key, EncodedChunk& chunk) {
    for (size_t which = 0; which < 2; ++which) {
      const EncoderPicture& picture = *pictures_[shared_ ? 0 : which][slot];
      EncodedSample sample;
      Status s =
          streams_[which]->EncodeWith(*encoders_[which], picture, key ? kKeyFlag : 0, sample);
      if (!s) return Failed(chunk, which, s);
      chunk.samples[which].push_back(std::move(sample));
    }
    return true;
  }

  static bool Failed(EncodedChunk& chunk, size_t which, const Status& failure) {
    chunk.failure = failure;
    chunk.failedStream = int(which);
    return false;
  }

  std::array<CompressingStream*, 2> streams_;
  CAVIStream& video_;
  const PackedLayout& layout_;
  int fps_;
  std::array<std::unique_ptr<FrameEncoder>, 2> encoders_;
  // Two of each encoder's kind in turn: a codec may keep the one sent last.
  std::array<std::array<std::unique_ptr<EncoderPicture>, 2>, 2> pictures_;
  bool shared_ = false;
};

}  // namespace

// The steps of modes 3 and 4 over one job.
class CCreationJob::CompressingOutput::Pass {
 public:
  explicit Pass(CCreationJob& job) : job_(job) {}

  void Run();
  void CloseOutputs();

 private:
  std::string Refusal();
  void DropOutputs();
  void Stop(const std::string& message, bool tell);
  void Abort();
  Status CompressFrames();
  Status CompressInOnePiece(int count);
  Status CompressInChunks(int count, const ChunkPlan& plan);
  void ShowFrame(int frame, int count);
  Status FailedIn(int stream, const Status& failure);
  void TellUndecodable(const std::vector<int>& frames);
  Status CopyAudio();

  CCreationJob& job_;
  JobHost& host_ = *job_.host;
};

void CCreationJob::SetupCompressedOutput(const std::string& name, int fps, bool fast) {
  framesPerSecond = fps;
  std::shared_ptr<CompressingOutput>& slot = fast ? fastCompressing_ : lowCompressing_;
  slot.reset();
  auto output = std::make_shared<CompressingOutput>();
  output->label = fast ? "FAST" : "LOW";
  if (fast) {
    fastOutputName = name;
    output->file = &fastOutputFile;
  } else {
    firstOutputName = name;
    output->file = &lowOutputFile;
  }
  output->file->Create(name, WriteMode::kInPlace);
  CompressionOptions options;
  if (compressionOptionsSource) {
    options = fast ? compressionOptionsSource->GetFastOptions()
                   : compressionOptionsSource->GetLowOptions();
  }
  output->setupError = CompressingOutput::Make(*this, *output, options, !fast);
  slot = std::move(output);
}

std::string CCreationJob::CompressingOutput::Make(CCreationJob& job, CompressingOutput& output,
                                                  const CompressionOptions& options,
                                                  bool tellRetiming) {
  CAVIFile& original = job.originalFile;
  int fps = job.framesPerSecond;
  if (fps < 1) {
    return original.GetFileName() + ": a frame rate of " + std::to_string(fps) +
           " frames per second cannot be written.";
  }
  CAVIStream* video = original.GetStream(original.GetFirstVideo());
  if (!video) return "The original movie " + original.GetFileName() + " has no video stream.";
  const uint8_t* frame = video->GetFrame(0);
  if (!frame) return "Frame 0 of the original could not be decoded: " + video->LastDecodeError();
  // Said once, with the LOW movie.
  const std::shared_ptr<const DemuxedMovie>& movie = original.GetMovie();
  if (tellRetiming && movie && movie->retimed()) {
    std::string own =
        std::to_string(movie->sourceRate()) + "/" + std::to_string(movie->sourceScale());
    bool whole = movie->sourceScale() > 0 && movie->sourceRate() % movie->sourceScale() == 0;
    std::string why = movie->variableRate() ? "its frame rate varies; "
                      : whole               ? "its frame rate is " + own + "; "
                                            : "its frame rate of " + own + " is no whole number; ";
    ShowMediaMessage(original.GetFileName() + ": " + why + "its " +
                         std::to_string(movie->FrameCount()) + " pictures are taken at " +
                         std::to_string(movie->rate()) +
                         " frames per second as ffmpeg's fps filter takes them: " +
                         std::to_string(movie->repeated()) + " repeated, " +
                         std::to_string(movie->dropped()) + " dropped.",
                     "Information");
  }
  Result<PackedLayout> layout = LayoutOf(frame);
  if (!layout) return original.GetFileName() + ": " + layout.message();
  output.layout = *layout;

  CAVIFile& file = *output.file;
  if (!file.GetWriter()) {
    return "The " + output.label + " movie " + file.GetFileName() +
           " could not be created.\r\n\r\n" + file.GetCreateError();
  }
  output.fps = fps;
  CAVIStream* target = file.GetStream(file.AddStream(file.CreateVideoStream(layout->header, fps)));
  if (!target) {
    return "The " + output.label + " movie " + file.GetFileName() + " could not be created.";
  }
  // One thread: the codecs' own too. Compressing in chunks makes encoders of
  // one thread each.
  int encoderThreads = JobThreadCount(job.threadCount) == 1 ? 1 : 0;
  output.stream = std::make_unique<CompressingStream>(*target, options, fps, encoderThreads);
  Status format = output.stream->SetFormat(std::span(frame, layout->formatBytes));
  if (!format) {
    output.stream.reset();
    return "The " + output.label + " movie cannot be compressed: " + format.message();
  }
  // The audio stream exists before the first frame: a file written in place
  // has its streams fixed by then.
  output.sourceAudio = original.GetStream(original.GetFirstAudio());
  // Audio encoded for the AVI is made here, once for both movies.
  if (output.sourceAudio) {
    if (Status made = output.sourceAudio->LoadSamples(); !made)
      return "The audio of the original movie " + original.GetFileName() +
             " could not be made ready for an AVI: " + made.message();
  }
  if (output.sourceAudio) {
    output.audioNumber = file.AddStream(original.CreateStreamCopy(file, original.GetFirstAudio()));
    if (output.audioNumber < 0) {
      return "The audio stream of the " + output.label + " movie " + file.GetFileName() +
             " could not be created.";
    }
  }
  return "";
}

Status CCreationJob::CompressingOutput::AppendFrame(int64_t frame, const EncoderPicture& picture,
                                                    int flags) {
  if (Status s = AppendAudioBefore(TimeProduct(frame), false); !s) return s;
  return stream->WritePicture(picture, flags);
}

Status CCreationJob::CompressingOutput::AppendEncoded(int64_t frame, const EncodedSample& sample) {
  if (Status s = AppendAudioBefore(TimeProduct(frame), false); !s) return s;
  return stream->AppendSample(sample);
}

Status CCreationJob::CompressingOutput::AppendRemainingAudio() {
  return AppendAudioBefore(0, true);
}

// A chunk of the audio starts at its first sample's time, (start + sample) *
// scale / rate; frame n at n / fps. Compared as (start + sample) * scale * fps
// against n * rate, nothing is rounded.
Status CCreationJob::CompressingOutput::AppendAudioBefore(TimeProduct frame, bool all) {
  if (!sourceAudio) return Status::Ok();
  const AviStreamInfo& info = sourceAudio->GetHeader();
  int64_t length = sourceAudio->GetLength();
  int64_t piece = AudioPieceSamples(*sourceAudio);
  while (nextAudio < length) {
    TimeProduct chunkTime =
        (TimeProduct(info.start) + TimeProduct(nextAudio)) * info.scale * TimeProduct(fps);
    if (!all && chunkTime >= frame * info.rate) break;
    int64_t end = std::min(nextAudio + piece, length);
    file->PasteInto(sourceAudio, audioNumber, int(nextAudio), int(end));
    nextAudio = end;
    if (file->GetWriter()->failed()) {
      return Status::Error("Writing the audio into " + file->GetFileName() + " failed.");
    }
  }
  return Status::Ok();
}

void CCreationJob::Compress() {
  if (!host) {
    Fail("Compressing needs a host to report to.");
    return;
  }
  CompressingOutput::Pass(*this).Run();
}

void CCreationJob::CompressAndClose() {
  reenable = false;
  SetMode(kModeCompress);
  Execute();
  if (host) {
    CompressingOutput::Pass(*this).CloseOutputs();
    host->EndWaitDialog(0);
  }
  if (abort.load()) {
    fastOutputFile.Discard();
    lowOutputFile.Discard();
    originalFile.Discard();
    finalOutputFile.Discard();
  }
  abort = false;
}

void CCreationJob::CompressingOutput::Pass::Run() {
  host_.SetProgressRange(10000);
  host_.SetProgressPosition(0);
  host_.SetPercentText("0 %");
  if (std::string refused = Refusal(); !refused.empty()) {
    Stop(refused, true);
    return;
  }
  if (Status frames = CompressFrames(); !frames) {
    Stop(frames.message(), true);
    return;
  }
  if (job_.abort.load()) {
    Abort();
    return;
  }
  // Paste has told the user what went wrong with the audio.
  if (Status audio = CopyAudio(); !audio) {
    Stop(audio.message(), false);
    return;
  }
  job_.lowCompressing_.reset();
  job_.fastCompressing_.reset();
  host_.SetStatusText("Writing Sucessfull!");
  host_.SetProgressPosition(10000);
  host_.SetPercentText("100 %");
}

// Why the pass cannot run: a movie that was not set up, or whose codec refused.
std::string CCreationJob::CompressingOutput::Pass::Refusal() {
  for (const auto* output : {&job_.lowCompressing_, &job_.fastCompressing_}) {
    if (!*output) return "The LOW and FAST movies were not set up for compression.";
    if (!(*output)->setupError.empty()) return (*output)->setupError;
  }
  return DecoderRefusal(job_.lowCompressing_->stream->options(),
                        job_.fastCompressing_->stream->options());
}

// Nothing is left of a pass that did not end: neither movie shows under its
// name, and an old file of that name stays as it was.
void CCreationJob::CompressingOutput::Pass::DropOutputs() {
  job_.lowCompressing_.reset();
  job_.fastCompressing_.reset();
  for (CAVIFile* file : {&job_.lowOutputFile, &job_.fastOutputFile}) {
    if (AviWriter* writer = file->GetWriter()) writer->Abandon();
    file->Discard();
  }
}

void CCreationJob::CompressingOutput::Pass::Stop(const std::string& message, bool tell) {
  DropOutputs();
  host_.SetStatusText("Writing failed!");
  job_.Fail(message, tell);
}

// The user asked for it, so it is not told back; the window is closing.
void CCreationJob::CompressingOutput::Pass::Abort() {
  DropOutputs();
  host_.SetStatusText("Writing aborted!");
  job_.Fail("The compression was aborted; the LOW and FAST movies were not written.", false);
}

Status CCreationJob::CompressingOutput::Pass::CompressFrames() {
  CAVIFile& original = job_.originalFile;
  CAVIStream& video = *original.GetStream(original.GetFirstVideo());
  // The file's length in frames; frames the stream does not hold are not invented.
  int count = std::min(original.GetFileLength(), video.GetLength());
  bool afresh = job_.lowCompressing_->stream->EncodesAfreshFromKeyFrames() &&
                job_.fastCompressing_->stream->EncodesAfreshFromKeyFrames();
  bool bitrate = job_.lowCompressing_->stream->options().bitrateKbps > 0 ||
                 job_.fastCompressing_->stream->options().bitrateKbps > 0;
  ChunkPlan plan = PlanChunks(count, std::max(job_.framesPerSecond, 1),
                              JobThreadCount(job_.threadCount), afresh, bitrate);
  return plan.chunks > 0 ? CompressInChunks(count, plan) : CompressInOnePiece(count);
}

// Every frame decoded here and handed to both codecs, which compress on
// threads of their own.
Status CCreationJob::CompressingOutput::Pass::CompressInOnePiece(int count) {
  CAVIFile& original = job_.originalFile;
  CAVIStream& video = *original.GetStream(original.GetFirstVideo());
  int fps = std::max(job_.framesPerSecond, 1);
  std::vector<int> undecodable;

  const PackedLayout& layout = job_.lowCompressing_->layout;
  std::array<CompressingOutput*, 2> outputs = {job_.lowCompressing_.get(),
                                               job_.fastCompressing_.get()};
  TwoCodecPipeline pipeline(
      *outputs[0]->stream, *outputs[1]->stream,
      [outputs](size_t which, int64_t frame, const EncoderPicture& picture, int flags) {
        return outputs[which]->AppendFrame(frame, picture, flags);
      },
      &job_.helperThreads_, JobThreadCount(job_.threadCount) > 1);
  bool started = pipeline.Start();
  for (int i = 0; started && i < count; ++i) {
    if (job_.abort.load()) break;
    job_.PausePoint();
    ShowFrame(i, count);
    // Sample i stays frame i: the frame before stands in for one that is missing.
    std::span<const uint8_t> pixels = DecodedPixels(video, i, layout);
    if (pixels.empty()) undecodable.push_back(i);
    if (!pipeline.Add(pixels, i % fps == 0)) break;  // a codec failed; Finish says how
  }
  Status finished = pipeline.Finish();
  if (!undecodable.empty()) TellUndecodable(undecodable);
  if (finished) return finished;
  return FailedIn(pipeline.FailedStream(), finished);
}

// Chunks encoded on threads of their own, each from its own read of the
// original, and appended here in order, the samples of each movie as they
// would have come in one piece.
Status CCreationJob::CompressingOutput::Pass::CompressInChunks(int count, const ChunkPlan& plan) {
  CAVIFile& original = job_.originalFile;
  int fps = std::max(job_.framesPerSecond, 1);
  const PackedLayout& layout = job_.lowCompressing_->layout;
  std::array<CompressingOutput*, 2> outputs = {job_.lowCompressing_.get(),
                                               job_.fastCompressing_.get()};
  std::array<CompressingStream*, 2> streams = {outputs[0]->stream.get(), outputs[1]->stream.get()};
  std::vector<std::unique_ptr<CAVIStream>> reads(size_t(plan.threads));
  std::atomic<bool>& abort = job_.abort;
  JobThreadPolicy* policy = &job_.helperThreads_;

  OrderedWork<EncodedChunk> work(
      size_t(plan.chunks), [&](size_t unit, size_t thread, const std::atomic<bool>& stop) {
        if (!reads[thread]) {
          reads[thread] = std::make_unique<CAVIStream>();
          reads[thread]->OpenLike(original, original.GetFirstVideo());
        }
        int first = int(unit) * plan.chunkFrames;
        int end = int(std::min<int64_t>(int64_t(first) + plan.chunkFrames, count));
        ChunkEncoder encoder(streams, *reads[thread], layout, fps);
        return encoder.Encode(first, end, policy, [&] { return stop.load() || abort.load(); });
      });
  // A chunk ahead for each thread, so that none waits while this one writes.
  work.Start(size_t(plan.threads), size_t(plan.threads), policy);

  std::vector<int> undecodable;
  Status failure;
  int failedStream = -1;
  for (int c = 0; c < plan.chunks && failedStream < 0 && !abort.load(); ++c) {
    std::optional<EncodedChunk> chunk = work.Next();
    if (!chunk) break;
    undecodable.insert(undecodable.end(), chunk->undecodable.begin(), chunk->undecodable.end());
    int first = c * plan.chunkFrames;
    for (size_t k = 0; k < chunk->samples[1].size() && !abort.load(); ++k) {
      job_.PausePoint();
      ShowFrame(first + int(k), count);
      for (size_t which = 0; which < 2 && failedStream < 0; ++which) {
        Status written =
            outputs[which]->AppendEncoded(first + int64_t(k), chunk->samples[which][k]);
        if (!written) {
          failure = written;
          failedStream = int(which);
        }
      }
      if (failedStream >= 0) break;
    }
    if (failedStream < 0 && chunk->failedStream >= 0) {
      failure = chunk->failure;
      failedStream = chunk->failedStream;
    }
  }
  work.Stop();
  if (!undecodable.empty()) TellUndecodable(undecodable);
  if (failedStream < 0) return Status::Ok();
  return FailedIn(failedStream, failure);
}

void CCreationJob::CompressingOutput::Pass::ShowFrame(int frame, int count) {
  host_.SetStatusText(Printf("Creating Frame %d of %d ...", frame, count) + " (Low and Fast)");
  double p = (10000.0 / count) * frame;
  host_.SetProgressPosition(int(p));
  host_.SetPercentText(Printf("%d %%", int(p * 0.01)));
}

Status CCreationJob::CompressingOutput::Pass::FailedIn(int stream, const Status& failure) {
  const CompressingOutput& failed = stream == 1 ? *job_.fastCompressing_ : *job_.lowCompressing_;
  return Status::Error("Compressing the " + failed.label + " movie " + failed.file->GetFileName() +
                       " failed: " + failure.message());
}

void CCreationJob::CompressingOutput::Pass::TellUndecodable(const std::vector<int>& frames) {
  std::string text = job_.originalFile.GetFileName() + ": frame" +
                     (frames.size() > 1 ? "s " : " ") + FrameList(frames) +
                     " could not be decoded; the frame before stands in for " +
                     (frames.size() > 1 ? "each" : "it") + " in the LOW and FAST movies.";
  job_.Warn(text);
}

// The audio went in with the frames; what plays after the last frame follows.
Status CCreationJob::CompressingOutput::Pass::CopyAudio() {
  host_.SetStatusText("Writing Audio...");
  host_.SetProgressPosition(0);
  host_.SetPercentText("0 %");
  if (Status s = job_.lowCompressing_->AppendRemainingAudio(); !s) return s;
  return job_.fastCompressing_->AppendRemainingAudio();
}

// Closing completes the movies on disk; a failure (a full disk) is told once.
void CCreationJob::CompressingOutput::Pass::CloseOutputs() {
  std::string failure;
  for (CAVIFile* file : {&job_.lowOutputFile, &job_.fastOutputFile}) {
    std::string name = file->GetFileName();
    Status closed = file->Close();
    if (!closed && failure.empty()) failure = "Writing " + name + " failed: " + closed.message();
  }
  if (failure.empty()) return;
  host_.SetStatusText("Writing failed!");
  job_.Fail(failure);
}

}  // namespace zembrel
