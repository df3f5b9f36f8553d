// Modes 3 and 4 of the creation job, the two-codec pass: the original is decoded once, frame by
// frame, and every frame goes to the LOW and the FAST codec; the original's
// audio is copied into both movies unchanged. Each movie gets its samples in
// time order (before each frame, the audio that starts earlier), so it is
// written in place as it goes and needs no more disk than its own size; it
// shows under its name only when it is complete, and an aborted or failed pass
// leaves none, and any old file of that name as it was. The frames go in one
// piece (two_codec_pipeline.h) or, where the encoders start afresh at key
// frames, in chunks encoded on several threads (chunk_plan.h, chunk_encoder.h);
// each movie's set-up and its appending are compressing_output.cpp's.

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>

#include "codec/ladder_codecs.h"
#include "jobs/chunk_encoder.h"
#include "jobs/chunk_plan.h"
#include "jobs/compressing_output.h"
#include "jobs/creation_job.h"
#include "jobs/two_codec_pipeline.h"
#include "oracle/job_threads.h"
#include "oracle/ordered_work.h"

namespace zembrel {

namespace {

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
  void Stop(const std::string& message, const MediaMessages& cause = {});
  MediaMessages TakeOutputMessages();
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
    Stop(refused);
    return;
  }
  Status frames = CompressFrames();
  job_.Tell(TakeOutputMessages());
  if (!frames) {
    Stop(frames.message());
    return;
  }
  if (job_.abort.load()) {
    Abort();
    return;
  }
  // What went wrong with the audio is told by the paste's own messages.
  Status audio = CopyAudio();
  MediaMessages pasted = TakeOutputMessages();
  if (!audio) {
    Stop(audio.message(), pasted);
    return;
  }
  job_.Tell(pasted);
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

void CCreationJob::CompressingOutput::Pass::Stop(const std::string& message,
                                                 const MediaMessages& cause) {
  if (!cause.empty()) job_.Fail(message, cause);
  DropOutputs();
  host_.SetStatusText("Writing failed!");
  if (cause.empty()) job_.Fail(message);
}

// The audio pastes' messages of LOW, then of FAST.
MediaMessages CCreationJob::CompressingOutput::Pass::TakeOutputMessages() {
  MediaMessages all;
  for (const auto* output : {&job_.lowCompressing_, &job_.fastCompressing_}) {
    if (!*output) continue;
    all.insert(all.end(), (*output)->messages.begin(), (*output)->messages.end());
    (*output)->messages.clear();
  }
  return all;
}

// The user asked for it, so it is not told back; the window is closing.
void CCreationJob::CompressingOutput::Pass::Abort() {
  DropOutputs();
  host_.SetStatusText("Writing aborted!");
  job_.Fail("The compression was aborted; the LOW and FAST movies were not written.");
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
