#pragma once

// One movie a compression pass writes from the original: its compressing
// stream and its copy of the original's audio, appended in time order so that
// the movie is written in place as it goes. The two-codec pass writes two of
// them, the ladder compression one a rung.

#include <memory>
#include <string>

#include "jobs/creation_job.h"
#include "jobs/decoded_frames.h"
#include "media/compressing_stream.h"

namespace zembrel {

// Ticks of 1 / (rate * fps) s would do; 128 bits hold any product of the
// 32-bit header fields.
using TimeProduct = unsigned __int128;

// What SetupCompressedOutput made for one movie: the compressing stream on the
// movie's video stream and the copy of the original's audio stream, or why
// there are none.
struct CCreationJob::CompressingOutput {
  CAVIFile* file = nullptr;
  std::string label;  // "LOW" or "FAST", for messages
  std::unique_ptr<CompressingStream> stream;
  PackedLayout layout;  // of the original's decoded frames
  int fps = 1;
  std::string setupError;
  CAVIStream* sourceAudio = nullptr;  // the original's, read by both movies
  int audioNumber = -1;               // its copy in this movie
  int64_t nextAudio = 0;              // the first audio sample not yet appended
  // What pasting the audio had to tell, in order, for the pass to show: the
  // thread that appends to this movie is not the one that talks to the host.
  MediaMessages messages;

  // The empty text when the streams were made on `output.file` (created
  // in place), else why not. With `tellRetiming`, the user hears how a
  // retimed original's pictures were taken (once a pass: its first movie).
  static std::string Make(CCreationJob& job, CompressingOutput& output,
                          const CompressionOptions& options, bool tellRetiming);
  // The movie's samples in time order: before frame `frame` the audio chunks
  // that start earlier (one that starts with it comes after it, as the layout
  // of a file closed at once would have it), then the frame itself.
  Status AppendFrame(int64_t frame, const EncoderPicture& picture, int flags);
  // The same for a sample encoded apart.
  Status AppendEncoded(int64_t frame, const EncodedSample& sample);
  // The audio after the last frame.
  Status AppendRemainingAudio();
  class Pass;

 private:
  Status AppendAudioBefore(TimeProduct frameTime, bool all);
};

}  // namespace zembrel
