// Mode 8 of the creation job: the ladder compression. The original's scene
// cuts are found once; every rung then puts its key frames on the same frames
// (the cuts, and otherwise at most the key-frame distance apart), each one a
// clean start, so that any interval of any rung may follow any interval of
// another. The movie is encoded in chunks of whole key intervals, planned
// from the original alone (ladder_encoding.h): each chunk is decoded and
// converted once and compressed by an encoder of each rung of its own, on all
// threads. The rungs are the same files on any number of threads. Each rung is written in place in
// time order with the original's audio, as the two-codec pass writes its
// movies, and shows under its name only when the whole ladder is done.

#include <algorithm>
#include <cstdio>
#include <optional>

#include "avi/fourcc.h"
#include "avi/keyframe_probe.h"
#include "avi/keyframe_probe_h264.h"
#include "codec/ladder_codecs.h"
#include "jobs/compressing_output.h"
#include "jobs/frame_differences.h"
#include "jobs/ladder_encoding.h"
#include "jobs/ladder_plan.h"
#include "jobs/scene_cuts.h"
#include "oracle/job_threads.h"
#include "oracle/progress_display.h"

namespace zembrel {

namespace {

// Chunks are at least this long where the key frames allow: each opens an
// encoder for every rung.
constexpr int kMinChunkSeconds = 2;

std::string Printf(const char* format, int a, int b, int c = 0) {
  char text[160];
  std::snprintf(text, sizeof text, format, a, b, c);
  return text;
}

bool IsH264(uint32_t compression) {
  std::string code = FourCCToText(compression);
  for (char& c : code) c = char(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return code == "H264" || code == "X264" || code == "AVC1";
}

// Whether a stored frame starts a stream by itself: an IDR picture with its
// parameter sets in band for H.264, an intra picture by its header otherwise.
bool StartsAStream(uint32_t compression, std::span<const uint8_t> frame) {
  if (IsH264(compression)) return IsH264CleanStart(frame);
  KeyFrameRule rule = KeyFrameRuleFor(compression);
  return rule != KeyFrameRule::kUnknown && IsKeyFrame(rule, frame);
}

}  // namespace

// The steps of mode 8 over one job.
class CCreationJob::LadderPass {
 public:
  explicit LadderPass(CCreationJob& job) : job_(job) {}
  void Run();

 private:
  std::string Refusal();
  std::string SetUpRungs();
  bool PlanKeys();
  Status EncodeRungs();
  Status WritePart(EncodedLadderPart& part);
  Status CloseRungs();
  void DropRungs();
  void Stop(const std::string& message);
  void ShowProgress(const char* format, int frame, int count);
  Status FailedIn(int rung, const Status& failure);
  void TellUndecodable(const std::vector<int>& frames);

  CCreationJob& job_;
  JobHost& host_ = *job_.host;
  const LadderRequest& request_ = job_.ladder;
  CAVIStream* video_ = nullptr;
  int count_ = 0;
  int fps_ = 1;
  std::vector<int> keyFrames_;
  std::vector<bool> isKey_;
  std::vector<int> chunkStarts_;
  std::vector<int> writtenFrames_;  // by rung
  int shownFrame_ = -1;
};

std::string QuantizerListRefusal(const std::vector<int>& quantizers) {
  if (quantizers.empty()) return "a ladder needs its quantizers, e.g. 2,4,8";
  std::vector<int> sorted = quantizers;
  std::sort(sorted.begin(), sorted.end());
  auto twice = std::adjacent_find(sorted.begin(), sorted.end());
  if (twice != sorted.end()) return "quantizer " + std::to_string(*twice) + " is given twice";
  return "";
}

std::string LadderRequestRefusal(const LadderRequest& request, int fps) {
  if (request.quantizers.empty()) return "A ladder needs at least one quantizer.";
  if (request.rungNames.size() != request.quantizers.size()) {
    return "The ladder has " + std::to_string(request.quantizers.size()) + " quantizers but " +
           std::to_string(request.rungNames.size()) + " rung names.";
  }
  int distance = KeyDistanceFrames(request.keySeconds, fps);
  if (Status codec = CheckLadderCodec(request.codec, distance, request.keyOffset); !codec) {
    return "The ladder cannot be written: " + codec.message() + ".";
  }
  return "";
}

void CCreationJob::CompressLadder() {
  if (!host) {
    Fail("Compressing needs a host to report to.");
    return;
  }
  LadderPass(*this).Run();
}

void CCreationJob::LadderPass::Run() {
  host_.SetProgressRange(10000);
  host_.SetProgressPosition(0);
  host_.SetPercentText("0 %");
  if (std::string refused = Refusal(); !refused.empty()) {
    Stop(refused);
    return;
  }
  if (std::string failed = SetUpRungs(); !failed.empty()) {
    Stop(failed);
    return;
  }
  if (!PlanKeys() || job_.abort.load()) {
    DropRungs();
    host_.SetStatusText("Writing aborted!");
    job_.Fail("The ladder compression was aborted; no rung was written.");
    return;
  }
  Status encoded = EncodeRungs();
  for (auto& output : job_.rungOutputs_) {
    job_.Tell(output->messages);
    output->messages.clear();
  }
  if (!encoded) {
    Stop(encoded.message());
    return;
  }
  if (job_.abort.load()) {
    DropRungs();
    host_.SetStatusText("Writing aborted!");
    job_.Fail("The ladder compression was aborted; no rung was written.");
    return;
  }
  if (Status closed = CloseRungs(); !closed) {
    Stop(closed.message());
    return;
  }
  host_.SetStatusText("Writing Sucessfull!");
  host_.SetProgressPosition(10000);
  host_.SetPercentText("100 %");
}

// Why the ladder cannot be made from this original with these settings,
// found before any file is touched.
std::string CCreationJob::LadderPass::Refusal() {
  CAVIFile& original = job_.originalFile;
  if (!original.IsOpen()) return "The original movie is not open.";
  video_ = original.GetStream(original.GetFirstVideo());
  if (!video_) return "The original movie " + original.GetFileName() + " has no video stream.";
  fps_ = job_.framesPerSecond;
  if (fps_ < 1) {
    return original.GetFileName() + ": a frame rate of " + std::to_string(fps_) +
           " frames per second cannot be written.";
  }
  count_ = std::min(original.GetFileLength(), video_->GetLength());
  if (count_ < 1) return "The original movie " + original.GetFileName() + " has no frames.";
  return LadderRequestRefusal(request_, fps_);
}

// Each rung's file, created in place (it shows only once closed whole), its
// compressing stream and its copy of the original's audio.
std::string CCreationJob::LadderPass::SetUpRungs() {
  job_.rungOutputs_.clear();
  job_.rungFiles_.clear();
  for (size_t r = 0; r < request_.quantizers.size(); ++r) {
    auto file = std::make_unique<CAVIFile>();
    file->Create(request_.rungNames[r], WriteMode::kInPlace);
    auto output = std::make_shared<CompressingOutput>();
    output->label = "rung q" + std::to_string(request_.quantizers[r]);
    output->file = file.get();
    job_.rungFiles_.push_back(std::move(file));
    std::string failed = CompressingOutput::Make(
        job_, *output, RungOptions(request_.codec, request_.quantizers[r], request_.keyOffset),
        r == 0);
    job_.rungOutputs_.push_back(std::move(output));
    if (!failed.empty()) return failed;
  }
  return "";
}

// The scene cuts of the original, then the key frames and the chunks; false
// when aborted.
bool CCreationJob::LadderPass::PlanKeys() {
  std::vector<double> differences = MeasureFrameDifferences(
      job_.originalFile, count_, job_.rungOutputs_[0]->layout, JobThreadCount(job_.threadCount),
      &job_.helperThreads_, [this] { return job_.abort.load(); },
      [this](int done) {
        job_.PausePoint();
        ShowProgress("Finding Scene Cuts: Frame %d of %d ...", done, count_);
      });
  if (int(differences.size()) != count_) return false;
  std::vector<int> cuts = SceneCuts(differences);
  keyFrames_ = PlanKeyFrames(count_, cuts, KeyDistanceFrames(request_.keySeconds, fps_));
  isKey_.assign(size_t(count_), false);
  for (int key : keyFrames_) isKey_[size_t(key)] = true;
  chunkStarts_ = PlanChunkStarts(keyFrames_, kMinChunkSeconds * fps_);
  return true;
}

// The chunks encoded on every thread; each rung's chunks are appended here in
// time order as soon as that rung has them, the others still compressing.
Status CCreationJob::LadderPass::EncodeRungs() {
  LadderEncodingPlan plan;
  for (const auto& output : job_.rungOutputs_) plan.rungs.push_back(output->stream.get());
  plan.layout = &job_.rungOutputs_[0]->layout;
  plan.keys = isKey_;
  plan.chunkStarts = chunkStarts_;
  plan.frameCount = count_;
  plan.startsAStream = [](uint32_t fourcc, const EncodedSample& sample) {
    return StartsAStream(fourcc, sample.data);
  };
  std::atomic<bool>& abort = job_.abort;
  plan.stopped = [&abort] { return abort.load(); };
  LadderEncoding work(job_.originalFile, std::move(plan), &job_.helperThreads_);
  work.Start(JobThreadCount(job_.threadCount));

  std::vector<int> undecodable;
  Status failure;
  size_t rungs = job_.rungOutputs_.size();
  std::vector<size_t> written(rungs, 0);  // by rung: chunks written
  writtenFrames_.assign(rungs, 0);
  for (size_t parts = 0; parts < chunkStarts_.size() * rungs && !abort.load(); ++parts) {
    std::optional<EncodedLadderPart> part = work.Next();
    if (!part) break;
    undecodable.insert(undecodable.end(), part->undecodable.begin(), part->undecodable.end());
    failure = WritePart(*part);
    if (!failure) break;
    ++written[part->rung];
  }
  work.Stop();
  if (!failure) return failure;
  if (abort.load()) return Status::Ok();
  // Never a ladder with a part missing reported as done.
  size_t fewest = *std::min_element(written.begin(), written.end());
  if (fewest < chunkStarts_.size()) {
    return Status::Error("The ladder compression stopped at frame " +
                         std::to_string(chunkStarts_[fewest]) + " of " + std::to_string(count_) +
                         ".");
  }
  std::sort(undecodable.begin(), undecodable.end());
  if (!undecodable.empty()) TellUndecodable(undecodable);
  for (auto& output : job_.rungOutputs_) {
    if (Status audio = output->AppendRemainingAudio(); !audio) return audio;
  }
  return Status::Ok();
}

// One rung's samples of a chunk, in time order; the progress is the frame
// every rung has reached.
Status CCreationJob::LadderPass::WritePart(EncodedLadderPart& part) {
  if (part.failedRung >= 0) return FailedIn(part.failedRung, part.failure);
  int first = chunkStarts_[part.chunk];
  CompressingOutput& output = *job_.rungOutputs_[part.rung];
  for (size_t k = 0; k < part.samples.size() && !job_.abort.load(); ++k) {
    job_.PausePoint();
    int frame = first + int(k);
    Status written = output.AppendEncoded(frame, part.samples[k]);
    if (!written) return FailedIn(int(part.rung), written);
    std::vector<uint8_t>().swap(part.samples[k].data);
    writtenFrames_[part.rung] = frame + 1;
    int reached = *std::min_element(writtenFrames_.begin(), writtenFrames_.end());
    if (reached > shownFrame_) {
      shownFrame_ = reached;
      ShowProgress("Creating Frame %d of %d ... (%d rungs)", reached, count_);
    }
  }
  return Status::Ok();
}

// Closing completes the rungs on disk; the first failure is told.
Status CCreationJob::LadderPass::CloseRungs() {
  host_.SetStatusText("Writing Audio...");
  job_.rungOutputs_.clear();
  Status failure;
  for (auto& file : job_.rungFiles_) {
    std::string name = file->GetFileName();
    Status closed = file->Close();
    if (!closed && failure)
      failure = Status::Error("Writing " + name + " failed: " + closed.message());
  }
  job_.rungFiles_.clear();
  return failure;
}

// Nothing is left of a ladder that did not end: no rung shows under its name,
// and an old file of that name stays as it was.
void CCreationJob::LadderPass::DropRungs() {
  job_.rungOutputs_.clear();
  for (auto& file : job_.rungFiles_) file->Discard();
  job_.rungFiles_.clear();
}

void CCreationJob::LadderPass::Stop(const std::string& message) {
  DropRungs();
  host_.SetStatusText("Writing failed!");
  job_.Fail(message);
}

void CCreationJob::LadderPass::ShowProgress(const char* format, int frame, int count) {
  host_.SetStatusText(Printf(format, frame, count, int(request_.quantizers.size())));
  double p = (10000.0 / count) * frame;
  host_.SetProgressPosition(int(p));
  host_.SetPercentText(PercentText(int(p * 0.01)));
}

Status CCreationJob::LadderPass::FailedIn(int rung, const Status& failure) {
  const CAVIFile& file = *job_.rungFiles_[size_t(rung)];
  return Status::Error("Compressing the rung q" +
                       std::to_string(request_.quantizers[size_t(rung)]) + " " +
                       file.GetFileName() + " failed: " + failure.message());
}

void CCreationJob::LadderPass::TellUndecodable(const std::vector<int>& frames) {
  std::string text = job_.originalFile.GetFileName() + ": " + std::to_string(frames.size()) +
                     " frame" + (frames.size() > 1 ? "s" : "") + " from frame " +
                     std::to_string(frames.front()) +
                     " on could not be decoded; the frame before stands in for " +
                     (frames.size() > 1 ? "each" : "it") + " in every rung.";
  job_.Warn(text);
}

}  // namespace zembrel
