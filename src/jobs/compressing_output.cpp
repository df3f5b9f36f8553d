// The set-up of a movie a compression pass writes and the appending of its
// frames and the original's audio in time order (compressing_output.h).

#include "jobs/compressing_output.h"

#include <algorithm>

#include "media/audio_chunks.h"
#include "media/messages.h"
#include "oracle/job_threads.h"

namespace zembrel {

// Prepares one movie and leaves the result in its slot whether or not that worked. A failure goes
// into setupError as text, and the pass reads it in Refusal() before it touches the stream, so
// nothing is reported from here.
void CCreationJob::SetupCompressedOutput(const std::string& name, int fps, bool fast) {
  framesPerSecond = fps;
  std::shared_ptr<CompressingOutput>& slot = fast ? fastCompressing_ : lowCompressing_;
  // The previous output goes first, because its compressing stream writes into the very file that
  // Create sets up anew below.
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
  // Without an options source the movie is compressed with default-constructed options.
  CompressionOptions options;
  if (compressionOptionsSource) {
    options = fast ? compressionOptionsSource->GetFastOptions()
                   : compressionOptionsSource->GetLowOptions();
  }
  output->setupError = CompressingOutput::Make(*this, *output, options, !fast);
  slot = std::move(output);
}

// Works from checks that need no output file to those that do: rate, video stream, first decoded
// frame and its layout, then the writer, the video stream with its format, and the audio. Each
// early return leaves `output` partly filled, so its members may be used only when the returned
// text is empty.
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
    // The scale is tested first because the remainder would otherwise divide by zero. 50/2 leaves
    // 0 and counts as whole; 30000/1001 leaves 971 and is told as no whole number.
    bool whole = movie->sourceScale() > 0 && movie->sourceRate() % movie->sourceScale() == 0;
    std::string why = movie->variableRate() ? "its frame rate varies; "
                      : whole               ? "its frame rate is " + own + "; "
                                            : "its frame rate of " + own + " is no whole number; ";
    job.Tell({{original.GetFileName() + ": " + why + "its " + std::to_string(movie->FrameCount()) +
                   " pictures are taken at " + std::to_string(movie->rate()) +
                   " frames per second as ffmpeg's fps filter takes them: " +
                   std::to_string(movie->repeated()) + " repeated, " +
                   std::to_string(movie->dropped()) + " dropped.",
               "Information"}});
  }
  Result<PackedLayout> layout = LayoutOf(frame);
  if (!layout) return original.GetFileName() + ": " + layout.message();
  output.layout = *layout;

  CAVIFile& file = *output.file;
  // The result of Create is not looked at in the set-up; a file that could not be created is
  // noticed here by its absent writer.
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
  // Only the first formatBytes of the decoded frame are handed over, as the description of the
  // input; frame 0 itself is compressed later by the pass.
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
    // The number is kept because every later paste names its target stream by it. An original
    // without audio skips this and leaves sourceAudio null, which is no error.
    output.audioNumber = file.AddStream(original.CreateStreamCopy(file, original.GetFirstAudio()));
    if (output.audioNumber < 0) {
      return "The audio stream of the " + output.label + " movie " + file.GetFileName() +
             " could not be created.";
    }
  }
  return "";
}

// Frames must come in ascending order, since nextAudio only moves forward. If the audio fails, the
// frame is not written.
Status CCreationJob::CompressingOutput::AppendFrame(int64_t frame, const EncoderPicture& picture,
                                                    int flags) {
  if (Status s = AppendAudioBefore(TimeProduct(frame), false); !s) return s;
  return stream->WritePicture(picture, flags);
}

Status CCreationJob::CompressingOutput::AppendEncoded(int64_t frame, const EncodedSample& sample) {
  if (Status s = AppendAudioBefore(TimeProduct(frame), false); !s) return s;
  return stream->AppendSample(sample);
}

// The time 0 is a placeholder: with `all` set it is never compared.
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
  int64_t piece = PasteChunkSamples(*sourceAudio);  // one chunk a Paste call
  while (nextAudio < length) {
    // Each factor is widened before it is multiplied, so the product is not formed in 32 or 64
    // bits.
    TimeProduct chunkTime =
        (TimeProduct(info.start) + TimeProduct(nextAudio)) * info.scale * TimeProduct(fps);
    // With rate 48000, scale 1, start 0 and 25 fps, frame 10 gives 10 * 48000 = 480000. A chunk at
    // sample 19200 gives 19200 * 25 = 480000 as well, so it waits and follows the frame.
    if (!all && chunkTime >= frame * info.rate) break;
    int64_t end = std::min(nextAudio + piece, length);
    MediaMessages pasted = file->PasteInto(sourceAudio, audioNumber, int(nextAudio), int(end));
    // Gathered before the writer is checked, so the paste's messages still reach the user when
    // this call returns an error.
    messages.insert(messages.end(), pasted.begin(), pasted.end());
    nextAudio = end;
    // The paste returns messages, not a status, so the writer's own state decides whether to go
    // on; a message alone does not end the pass.
    if (file->GetWriter()->failed()) {
      return Status::Error("Writing the audio into " + file->GetFileName() + " failed.");
    }
  }
  return Status::Ok();
}

}  // namespace zembrel
