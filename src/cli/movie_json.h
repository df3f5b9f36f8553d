#pragma once

// What the JSON documents say of a movie: how long its streams play, and,
// for a movie a command wrote, its size and frames beside its name.

#include <optional>
#include <string>

#include "cli/json_writer.h"
#include "media/cavi_file.h"

namespace zembrel::cli {

// The milliseconds the whole of stream `number` plays; none without it.
std::optional<int> StreamMilliseconds(CAVIFile& file, int number);

// A milliseconds member, null when there is no such stream.
void MillisecondsMember(JsonWriter& json, const char* name, std::optional<int> milliseconds);

// "file", "bytes" (on disk), "frames" (of the first video stream), "video_ms"
// and "audio_ms" of the movie at `path`.
void WriteMovieMembers(JsonWriter& json, const std::string& path);

}  // namespace zembrel::cli
