#pragma once

// The streams of the oracle's movies that it reads.

#include "media/cavi_file.h"

namespace zembrel {

// The first video stream of an open movie; none when closed or without video.
inline CAVIStream* FirstVideoStream(CAVIFile& movie) {
  if (!movie.IsOpen()) return nullptr;
  CAVIStream* stream = movie.GetStream(movie.GetFirstVideo());
  return stream && stream->GetType() == kStreamTypeVideo ? stream : nullptr;
}

// The first audio stream of an open movie; none when closed or without audio.
inline CAVIStream* FirstAudioStream(CAVIFile& movie) {
  if (!movie.IsOpen()) return nullptr;
  CAVIStream* stream = movie.GetStream(movie.GetFirstAudio());
  return stream && stream->GetType() == kStreamTypeAudio ? stream : nullptr;
}

// " name" for a movie that has one, "" otherwise: for messages.
inline std::string NamedMovie(const CAVIFile& movie) {
  return movie.GetFileName().empty() ? "" : " " + movie.GetFileName();
}

}  // namespace zembrel
