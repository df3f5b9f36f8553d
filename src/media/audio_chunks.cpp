/*
 * Keeps video out of the audio byte rule, where 4-byte samples give 8192.
 */
#include "media/audio_chunks.h"

#include "media/cavi_stream.h"

namespace zembrel {

int PasteChunkSamples(const CAVIStream& source) {
  if (source.GetType() == kStreamTypeVideo) return 1;
  return AudioChunkSamples(source.GetSampleSize());
}

}  // namespace zembrel
