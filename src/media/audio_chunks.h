#pragma once

// How audio is cut into chunks wherever the program writes it: chunks of at
// most kAudioChunkBytes bytes of whole samples; a stream whose samples have no
// fixed size (sample size 0: variable-size samples such as MP3) or are larger
// than that goes one stored sample per chunk. CAVIStream::Paste writes audio in
// these chunks, and the jobs that paste a long range piece by piece (the final
// writer, the merge, the compression passes) cut their pieces by the same rule,
// so that each piece is one chunk and the file is the same as from one call.

namespace zembrel {

class CAVIStream;

inline constexpr int kAudioChunkBytes = 32768;

// The samples of one audio chunk for samples of `sampleSize` bytes (a
// stream's header sample size, or a format's block align): at least 1.
constexpr int AudioChunkSamples(int sampleSize) {
  return sampleSize > 0 && sampleSize <= kAudioChunkBytes ? kAudioChunkBytes / sampleSize : 1;
}

// The samples of `source` that one chunk Paste writes holds: one frame of
// video, AudioChunkSamples of the header's sample size for audio.
int PasteChunkSamples(const CAVIStream& source);

}  // namespace zembrel
