// Mode 6 of the creation job: several AVI files joined into one, all their video
// in file order, then all their audio, copied as stored; short audio is padded
// with silence up to its video's length so that the parts stay in step.

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "avi/fourcc.h"
#include "codec/fourcc_table.h"
#include "jobs/creation_job.h"
#include "jobs/job_progress.h"
#include "media/audio_chunks.h"
#include "media/messages.h"
#include "oracle/progress_display.h"

namespace zembrel {
namespace {

constexpr int kProgressRange = 10000;
constexpr uint16_t kWaveFormatExtensible = 0xFFFE;

const char kCantCreate[] = "Error! Can\xB4t create new file!";
const char kNoSource[] = "None of the files to merge could be opened; nothing was written.";
const char kSyncWarning[] =
    "Synchronization Warning: Audio Stream is longer than the Video Stream.\r\n\r\n"
    "Solution: Not supported yet.";

// Zero bytes (0x80 for 8 bits) are silence only for PCM; compressed audio such
// as MP3 or AC3 would be damaged by them.
bool IsPcm(const std::vector<uint8_t>& format) {
  Result<WaveFormat> wave = ParseWaveFormat(format);
  if (!wave) return false;
  if (wave->formatTag == kWaveFormatPcm) return true;
  // The sub-format GUID of WAVE_FORMAT_EXTENSIBLE starts with the PCM tag; its
  // 8-bit kind would need 0x80, which only plain PCM gets.
  return wave->formatTag == kWaveFormatExtensible && format.size() >= 40 && format[24] == 1 &&
         format[25] == 0 && wave->bitsPerSample > 8;
}

// Bytes of PCM audio per second, 0 for anything else.
int64_t PcmBytesPerSecond(const std::vector<uint8_t>& format) {
  Result<WaveFormat> wave = ParseWaveFormat(format);
  if (!wave || !IsPcm(format)) return 0;
  return int64_t(wave->samplesPerSec) * wave->blockAlign;
}

// The bytes of all of a stream's chunks.
int64_t StoredBytes(CAVIStream& stream) {
  int64_t bytes = 0;
  for (int i = 0; i < stream.GetLength(); ++i) bytes += stream.GetFrameBytes(i);
  return bytes;
}

// How long a stream's audio plays, in milliseconds. A header without a
// sample size counts one sample per chunk, whatever a chunk holds; PCM
// stored so plays as long as its bytes last, which is what players go by.
int64_t AudioTime(CAVIStream& audio) {
  if (audio.GetSampleSize() == 0) {
    if (int64_t rate = PcmBytesPerSecond(audio.GetFormat()); rate > 0) {
      return StoredBytes(audio) * 1000 / rate;
    }
  }
  return audio.SampleToTime(audio.GetLength());
}

std::string FormatTagText(uint16_t tag) {
  char text[32];
  std::snprintf(text, sizeof text, "format 0x%04X", tag);
  return text;
}

std::string DescribeAudio(const std::vector<uint8_t>& format) {
  Result<WaveFormat> wave = ParseWaveFormat(format);
  if (!wave) return "of an unreadable format";
  return std::to_string(wave->samplesPerSec) + " Hz " + std::to_string(wave->channels) + " ch " +
         std::to_string(wave->bitsPerSample) + " bit (" + FormatTagText(wave->formatTag) + ")";
}

std::string DescribeFrameSize(const BitmapInfoHeader& h) {
  return std::to_string(h.width) + "x" +
         std::to_string(h.height < 0 ? -int64_t(h.height) : h.height);
}

std::string DescribeCompression(const BitmapInfoHeader& h) {
  return h.compression == kBiRgb ? "RGB" : FourCCToText(h.compression);
}

std::string DescribeCodec(const BitmapInfoHeader& h) {
  std::string name = h.compression == kBiRgb ? "" : CodecNameForFourCC(h.compression);
  return DescribeCompression(h) + (name.empty() ? "" : " (" + name + ")");
}

std::string Joined(const std::vector<std::string>& parts) {
  std::string text;
  for (size_t i = 0; i < parts.size(); ++i) text += (i ? ", " : "") + parts[i];
  return text;
}

// What makes a source's video unplayable in the output, which carries the
// first file's format: another frame size, or pictures another decoder (or
// another layout of raw pictures) reads. Empty when they agree.
std::vector<std::string> VideoRefusals(const BitmapInfoHeader& want, const BitmapInfoHeader& got) {
  std::vector<std::string> refusals;
  if (DescribeFrameSize(got) != DescribeFrameSize(want)) {
    refusals.push_back("frame size " + DescribeFrameSize(got) + " differs from the first file's " +
                       DescribeFrameSize(want));
  }
  if (!ReadBySameDecoder(got.compression, want.compression)) {
    refusals.push_back("video codec " + DescribeCodec(got) + " differs from the first file's " +
                       DescribeCodec(want));
  } else if (got.compression == kBiRgb && got.bitCount != want.bitCount) {
    refusals.push_back("video format RGB " + std::to_string(got.bitCount) +
                       " bits differs from the first file's RGB " + std::to_string(want.bitCount) +
                       " bits");
  }
  return refusals;
}

// The source's video and the first file's, when both have one that can be read.
std::optional<std::pair<BitmapInfoHeader, BitmapInfoHeader>> VideoFormats(CAVIFile& first,
                                                                          CAVIFile& source) {
  CAVIStream* firstVideo = first.GetStream(first.GetFirstVideo());
  CAVIStream* video = source.GetStream(source.GetFirstVideo());
  if (!firstVideo || !video) return std::nullopt;
  Result<BitmapInfoHeader> want = ParseBitmapInfoHeader(firstVideo->GetFormat());
  Result<BitmapInfoHeader> got = ParseBitmapInfoHeader(video->GetFormat());
  if (!want || !got) return std::nullopt;
  return std::make_pair(*want, *got);
}

std::string UpperCase(std::string text) {
  for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// How a source's streams differ from the output's in ways players cope with
// (its video refused otherwise, see VideoRefusals):
// another code of the same decoder or another bit count of compressed video,
// and other audio than that of the first file with audio. Empty when they agree.
std::vector<std::string> FormatDifferences(CAVIFile& first, CAVIFile* firstAudioFile,
                                           CAVIFile& source) {
  std::vector<std::string> differences;
  if (auto formats = VideoFormats(first, source)) {
    const auto& [want, got] = *formats;
    // One decoder reads "div3" and "DIV3" alike: only another code is told.
    bool otherCode =
        UpperCase(FourCCToText(got.compression)) != UpperCase(FourCCToText(want.compression));
    if (otherCode || (got.compression != kBiRgb && got.bitCount != want.bitCount)) {
      differences.push_back("video format " + DescribeCompression(got) + " " +
                            std::to_string(got.bitCount) + " bits differs from the first file's " +
                            DescribeCompression(want) + " " + std::to_string(want.bitCount) +
                            " bits");
    }
  }
  CAVIStream* firstAudio =
      firstAudioFile ? firstAudioFile->GetStream(firstAudioFile->GetFirstAudio()) : nullptr;
  CAVIStream* audio = source.GetStream(source.GetFirstAudio());
  if (firstAudio && audio &&
      DescribeAudio(audio->GetFormat()) != DescribeAudio(firstAudio->GetFormat())) {
    differences.push_back("audio " + DescribeAudio(audio->GetFormat()) +
                          " differs from the first file's " +
                          DescribeAudio(firstAudio->GetFormat()));
  }
  return differences;
}

// The output's audio is that of the first file that has audio.
CAVIFile* FirstFileWithAudio(const std::vector<std::unique_ptr<CAVIFile>>& sources) {
  for (const auto& source : sources) {
    if (source->GetStream(source->GetFirstAudio())) return source.get();
  }
  return nullptr;
}

const char* RowOrder(const BitmapInfoHeader& h) { return h.height < 0 ? "top-down" : "bottom-up"; }

// Pictures stored the other way up from the first file's show upside down in
// the output, which carries the first file's format; empty when they agree.
std::string RowOrderDifference(CAVIFile& first, CAVIFile& source) {
  auto formats = VideoFormats(first, source);
  if (!formats) return "";
  const auto& [want, got] = *formats;
  if ((got.height < 0) == (want.height < 0)) return "";
  return source.GetFileName() + ": pictures stored " + RowOrder(got) + ", the first file's " +
         RowOrder(want) + "; they show upside down in the merged file.";
}

// What the run needs of the job beyond its public fields.
struct JobCalls {
  std::function<void()> pausePoint;
  std::function<void(const std::string& what, const MediaMessages& cause)> fail;
  std::function<void(const std::string& what)> failAsShown;
  std::function<void(const MediaMessages& messages)> tell;
  std::function<void(const std::string& what)> warn;
};

class MergeRun {
 public:
  MergeRun(CCreationJob& job, JobCalls calls)
      : job_(job), host_(*job.host), output_(job.mergeOutputFile), calls_(std::move(calls)) {}

  void Run();

 private:
  std::string Refusal();
  void StartProgress();
  void ShowProgress();
  bool VideoPass();
  bool AudioPass();
  bool PadAudio(CAVIFile& source, CAVIStream* video, CAVIStream* audio);
  bool PadMissingAudio(CAVIFile& source, CAVIStream& video);
  bool WriteSilenceFor(CAVIStream& timing, int64_t milliseconds);
  bool WriteSilenceBytes(int64_t milliseconds);
  bool PasteAll(CAVIStream& target, CAVIStream& source);
  bool Pasted(MediaMessages messages);
  // An abort (the window closes) ends the run as a failed write does.
  bool Failed() const {
    return job_.abort.load() || (output_.GetWriter() && output_.GetWriter()->failed());
  }
  bool CloseOutput();
  void CloseSources();
  void EndFailed(const std::string& what);
  void EndFailedAsShown(const std::string& what);
  void EndSucceeded();

  static CAVIStream* FirstVideo(CAVIFile& file) { return file.GetStream(file.GetFirstVideo()); }
  static CAVIStream* FirstAudio(CAVIFile& file) { return file.GetStream(file.GetFirstAudio()); }

  CCreationJob& job_;
  JobHost& host_;
  CAVIFile& output_;
  JobCalls calls_;
  CAVIStream* outVideo_ = nullptr;
  CAVIStream* outAudio_ = nullptr;
  int64_t done_ = 0;
  double f1_ = 0;
  double f2_ = 0;
  int carry_ = 0;        // milliseconds of silence still owed from earlier files
  MediaMessages cause_;  // of the write that failed
};

void MergeRun::Run() {
  StartProgress();
  // A merge of nothing is no merged file: without a source that opened
  // there is nothing to write (each failed open has been told).
  if (job_.mergeSources.empty()) {
    EndFailed(kNoSource);
    return;
  }
  if (std::string refusal = Refusal(); !refusal.empty()) {
    EndFailed(refusal);
    return;
  }
  outVideo_ = FirstVideo(output_);
  outAudio_ = FirstAudio(output_);
  if (!VideoPass() || !AudioPass()) return;
  // Without an output the user has been told that it could not be made; nothing was written.
  if (!output_.GetWriter()) {
    EndFailedAsShown(kCantCreate);
    return;
  }
  if (!CloseOutput()) return;
  EndSucceeded();
}

// Players cannot play a file whose pictures change size or decoder part way:
// such a merge is refused, naming the first source that differs, before
// anything is written.
std::string MergeRun::Refusal() {
  CAVIFile& first = *job_.mergeSources.front();
  for (auto& source : job_.mergeSources) {
    auto formats = VideoFormats(first, *source);
    if (!formats) continue;
    std::vector<std::string> refusals = VideoRefusals(formats->first, formats->second);
    if (refusals.empty()) continue;
    return source->GetFileName() + ": " + Joined(refusals) +
           "; players cannot play such a merged file, so nothing was written.";
  }
  return "";
}

// Sources without samples at all leave the bar at 0 until the end instead of
// dividing by zero.
void MergeRun::StartProgress() {
  host_.SetProgressRange(kProgressRange);
  ShowProgressAt(host_, 0, kProgressRange);
  int64_t videoTotal = 0;
  int64_t audioTotal = 0;
  for (auto& source : job_.mergeSources) {
    if (CAVIStream* video = FirstVideo(*source)) videoTotal += video->GetLength();
    if (CAVIStream* audio = FirstAudio(*source)) audioTotal += audio->GetLength();
  }
  int64_t grand = videoTotal + audioTotal;
  if (!job_.mergeSources.empty() && grand > 0) {
    f1_ = 10000.0 / double(grand);
    f2_ = 100.0 / double(grand);
  }
  done_ = 0;
}

void MergeRun::ShowProgress() {
  host_.SetProgressPosition(int(double(done_) * f1_));
  host_.SetPercentText(PercentText(int(f2_ * double(done_))));
}

bool MergeRun::VideoPass() {
  CAVIFile* first = job_.mergeSources.front().get();
  CAVIFile* firstAudio = FirstFileWithAudio(job_.mergeSources);
  for (auto& source : job_.mergeSources) {
    host_.SetStatusText("Writing Video ... (Reading " + source->GetFileName() + ")");
    if (std::vector<std::string> differences = FormatDifferences(*first, firstAudio, *source);
        !differences.empty()) {
      calls_.warn(source->GetFileName() + ": " + Joined(differences) +
                  "; the merged file may not play.");
    }
    if (std::string turned = RowOrderDifference(*first, *source); !turned.empty()) {
      calls_.warn(turned);
    }
    CAVIStream* video = FirstVideo(*source);
    if (video && outVideo_ && !PasteAll(*outVideo_, *video)) {
      EndFailed("Writing the video of " + output_.GetFileName() + " failed.");
      return false;
    }
    if (video) done_ += video->GetLength();
    ShowProgress();
  }
  return true;
}

bool MergeRun::AudioPass() {
  carry_ = 0;
  for (auto& source : job_.mergeSources) {
    CAVIStream* video = FirstVideo(*source);
    CAVIStream* audio = FirstAudio(*source);
    bool wrote = true;
    if (audio) {
      host_.SetStatusText("Writing Audio ... (Reading " + source->GetFileName() + ")");
      if (outAudio_) wrote = PasteAll(*outAudio_, *audio);
      if (wrote && job_.padAudio) wrote = PadAudio(*source, video, audio);
      done_ += audio->GetLength();
    } else if (video && job_.padAudio) {
      wrote = PadMissingAudio(*source, *video);
    }
    if (!wrote) {
      EndFailed("Writing the audio of " + output_.GetFileName() + " failed.");
      return false;
    }
    ShowProgress();
    source->Discard();
  }
  return true;
}

// Silence after the file's own audio up to its video's length; what is too
// short for a whole audio sample is carried to the next file. A file without
// video has audio longer than its (empty) video.
bool MergeRun::PadAudio(CAVIFile& source, CAVIStream* video, CAVIStream* audio) {
  int64_t videoTime = video ? video->SampleToTime(video->GetLength()) : 0;
  int64_t audioTime = AudioTime(*audio);
  int64_t gap = videoTime - audioTime;
  if (gap < 0) {
    calls_.warn(kSyncWarning);
    return true;
  }
  if (gap == 0) return true;
  if (!outAudio_) return true;
  if (!IsPcm(audio->GetFormat()) || !IsPcm(outAudio_->GetFormat())) {
    // The silence would go into the output's format, the first file's.
    bool sourcePcm = IsPcm(audio->GetFormat());
    Result<WaveFormat> wave =
        ParseWaveFormat(sourcePcm ? outAudio_->GetFormat() : audio->GetFormat());
    std::string tag = wave ? FormatTagText(wave->formatTag) : "unreadable format";
    calls_.warn(source.GetFileName() + (sourcePcm ? ": the merged audio (" : ": its audio (") +
                tag + ") is not PCM and cannot be padded with " + std::to_string(gap) +
                " ms of silence; the parts after it may be out of step.");
    return true;
  }
  return WriteSilenceFor(*audio, gap);
}

// A file without audio gets silence for the whole of its video, so that the
// audio of the files after it stays with their video.
bool MergeRun::PadMissingAudio(CAVIFile& source, CAVIStream& video) {
  if (!outAudio_) return true;
  int64_t gap = video.SampleToTime(video.GetLength());
  if (!IsPcm(outAudio_->GetFormat())) {
    Result<WaveFormat> wave = ParseWaveFormat(outAudio_->GetFormat());
    calls_.warn(source.GetFileName() + ": it has no audio, and the merged audio (" +
                (wave ? FormatTagText(wave->formatTag) : "unreadable format") +
                ") is not PCM and cannot be padded with " + std::to_string(gap) +
                " ms of silence; the parts after it may be out of step.");
    return true;
  }
  calls_.warn(source.GetFileName() + ": it has no audio; the merged file has " +
              std::to_string(gap) + " ms of silence in its place.");
  return WriteSilenceFor(*outAudio_, gap);
}

// The whole samples of `timing` that fit in `milliseconds` and the time still
// owed, as silence in the output's format; `timing` gives the chunk size only.
bool MergeRun::WriteSilenceFor(CAVIStream& timing, int64_t milliseconds) {
  if (outAudio_->GetSampleSize() == 0) return WriteSilenceBytes(milliseconds);
  int t = int(std::min<int64_t>(milliseconds + carry_, INT_MAX));
  int n = timing.TimeToSample(t);
  carry_ = t - timing.SampleToTime(n);
  int piece = PasteChunkSamples(timing);
  for (int64_t pos = 0; pos < n; pos += piece) {
    calls_.pausePoint();
    if (!Pasted(outAudio_->Paste(&timing, 0, int(std::min<int64_t>(piece, n - pos)), true)))
      return false;
  }
  return true;
}

// An output whose header gives no sample size would count every silent
// sample as a chunk of its own: its silence goes in chunks of up to 32768
// bytes of whole PCM blocks, as long as the time owed.
bool MergeRun::WriteSilenceBytes(int64_t milliseconds) {
  Result<WaveFormat> wave = ParseWaveFormat(outAudio_->GetFormat());
  if (!wave || wave->samplesPerSec == 0 || wave->blockAlign == 0) return true;
  int64_t t = std::min<int64_t>(milliseconds + carry_, INT_MAX);
  int64_t samples = t * wave->samplesPerSec / 1000;
  carry_ = int(t - samples * 1000 / wave->samplesPerSec);
  int64_t left = samples * wave->blockAlign;
  int64_t chunk = int64_t(AudioChunkSamples(wave->blockAlign)) * wave->blockAlign;
  std::vector<uint8_t> silence(size_t(std::min(left, chunk)), wave->bitsPerSample == 8 ? 0x80 : 0);
  for (; left > 0; left -= int64_t(silence.size())) {
    calls_.pausePoint();
    if (left < int64_t(silence.size())) silence.resize(size_t(left));
    if (Status s = outAudio_->Write(silence, kAviIfKeyFrame); !s) {
      cause_ = {{"Error! AVIStreamWrite! Audio!\r\n\r\n" + s.message()}};
      return false;
    }
  }
  return !Failed();
}

// False once a write failed; a full disk will not take the rest either.
bool MergeRun::PasteAll(CAVIStream& target, CAVIStream& source) {
  int end = source.GetLength();
  int piece = PasteChunkSamples(source);
  for (int64_t pos = 0; pos < end; pos += piece) {
    calls_.pausePoint();
    if (!Pasted(target.Paste(&source, int(pos), int(std::min<int64_t>(pos + piece, end)), false)))
      return false;
  }
  return true;
}

// The messages of a paste that went on are shown as they come; those of one
// that failed are the failure's cause.
bool MergeRun::Pasted(MediaMessages messages) {
  if (Failed()) {
    cause_ = std::move(messages);
    return false;
  }
  calls_.tell(messages);
  return true;
}

// The bytes reach the disk here: the long part of the run, shown as a phase
// of its own.
bool MergeRun::CloseOutput() {
  std::string name = output_.GetFileName();
  Status closed = CloseShowingProgress(output_, host_, kProgressRange, calls_.pausePoint);
  if (!closed) {
    EndFailed("Writing " + name + " failed: " + closed.message());
    return false;
  }
  return true;
}

void MergeRun::CloseSources() {
  for (auto& source : job_.mergeSources) source->Discard();
}

// Nothing is left under the output's name: the writer drops what it holds.
// The messages that made it fail come first, as the write gave them.
void MergeRun::EndFailed(const std::string& what) {
  if (!cause_.empty()) calls_.fail(what, cause_);
  output_.Discard();
  CloseSources();
  host_.SetStatusText("Writing failed!");
  if (cause_.empty()) calls_.fail(what, {});
}

void MergeRun::EndFailedAsShown(const std::string& what) {
  output_.Discard();
  CloseSources();
  host_.SetStatusText("Writing failed!");
  calls_.failAsShown(what);
}

void MergeRun::EndSucceeded() {
  host_.SetStatusText("Writing Sucessfull!");
  ShowProgressAt(host_, kProgressRange, kProgressRange);
}

}  // namespace

void CCreationJob::ClearMergeSources() { mergeSources.clear(); }

void CCreationJob::AddMergeSource(const std::string& name) {
  auto source = std::make_unique<CAVIFile>();
  if (ShowOpened(*source, source->Open(name))) mergeSources.push_back(std::move(source));
}

// The output carries the first file's first video stream header and format,
// and those of the first audio stream of the first file that has audio, as
// streams 0 and 1.
void CCreationJob::CreateMergeOutput(const std::string& name) {
  if (!mergeOutputFile.Create(name)) {
    std::string text = std::string(kCantCreate) + "\r\n\r\n" + mergeOutputFile.GetCreateError();
    if (host) host->MessageBox(text, "Error", MessageButtons::Ok);
    return;
  }
  if (mergeSources.empty()) return;
  CAVIFile& first = *mergeSources.front();
  std::unique_ptr<CAVIStream> video =
      first.CreateStreamCopy(mergeOutputFile, first.GetFirstVideo());
  CAVIFile* withAudio = FirstFileWithAudio(mergeSources);
  std::unique_ptr<CAVIStream> audio =
      withAudio ? withAudio->CreateStreamCopy(mergeOutputFile, withAudio->GetFirstAudio())
                : nullptr;
  if (video) mergeOutputFile.AddStream(std::move(video));
  if (audio) mergeOutputFile.AddStream(std::move(audio));
}

void CCreationJob::Merge() {
  reenable = false;
  if (!host) {
    Fail("Merging needs a host to report to.");
  } else {
    JobCalls calls{
        [this] { PausePoint(); },
        [this](const std::string& what, const MediaMessages& cause) { Fail(what, cause); },
        [this](const std::string& what) { FailAsShown(what); },
        [this](const MediaMessages& messages) { Tell(messages); },
        [this](const std::string& what) { Warn(what); }};
    MergeRun(*this, std::move(calls)).Run();
  }
  reenable = true;
}

}  // namespace zembrel
