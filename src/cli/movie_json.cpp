/*
 * Writes a movie's size, frame count and stream durations into a JSON object that the caller has
 * begun and will end. What cannot be read becomes 0 or null, so the set of members stays the same.
 */
#include "cli/movie_json.h"

#include <filesystem>
#include <system_error>

namespace zembrel::cli {

std::optional<int> StreamMilliseconds(CAVIFile& file, int number) {
  CAVIStream* stream = file.GetStream(number);
  if (!stream) return std::nullopt;
  // The length counts samples of this stream, which the stream itself converts to milliseconds.
  return stream->SampleToTime(stream->GetLength());
}

void MillisecondsMember(JsonWriter& json, const char* name, std::optional<int> milliseconds) {
  json.Key(name);
  if (milliseconds)
    json.Int(*milliseconds);
  else
    json.Null();
}

void WriteMovieMembers(JsonWriter& json, const std::string& path) {
  std::error_code error;
  // The overload with an error code reports a missing file there instead of throwing.
  uintmax_t bytes = std::filesystem::file_size(path, error);
  json.Member("file", path).Member("bytes", error ? uint64_t(0) : uint64_t(bytes));
  CAVIFile movie;
  // Just written and checked: a file that does not open now has no streams to tell.
  bool open = movie.Open(path);
  // Stays null for a file that did not open or has no video; both give 0 frames below.
  CAVIStream* video = open ? movie.GetStream(movie.GetFirstVideo()) : nullptr;
  json.Member("frames", video ? video->GetLength() : 0);
  MillisecondsMember(json, "video_ms",
                     open ? StreamMilliseconds(movie, movie.GetFirstVideo()) : std::nullopt);
  MillisecondsMember(json, "audio_ms",
                     open ? StreamMilliseconds(movie, movie.GetFirstAudio()) : std::nullopt);
}

}  // namespace zembrel::cli
