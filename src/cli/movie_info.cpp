/*
 * Shows what the demuxer found in a movie, as one JSON object or as lines of text. Both forms read
 * the same DemuxedMovie and visit its streams in the same order, with one helper a form for a
 * single stream. A detail added to one helper does not appear in the other by itself.
 */
#include "cli/movie_info.h"

#include <cstdio>

#include "cli/cli_output.h"
#include "cli/json_writer.h"

namespace zembrel::cli {
namespace {

// The two numbers are kept as they are, neither divided nor reduced: 30000 and 1001 give
// `30000/1001`, which stays exact where a decimal would be rounded.
std::string Ratio(int num, int den, char between) {
  return std::to_string(num) + between + std::to_string(den);
}

void WriteStream(JsonWriter& json, const DemuxedStreamFacts& s) {
  json.BeginObject()
      .Member("number", s.number)
      .Member("type", s.type)
      .Member("codec", s.codec)
      .Member("bit_rate", s.bitRate)
      .Member("seconds", s.seconds);
  // The members above are written for every stream; one that is neither video nor audio has only
  // those.
  if (s.type == "video") {
    json.Member("width", s.width)
        .Member("height", s.height)
        .Member("pixel_format", s.pixelFormat)
        .Member("frame_rate", Ratio(s.rateNum, s.rateDen, '/'))
        .Member("frames", s.frames)
        .Member("variable_rate", s.variableRate)
        .Member("rotation", s.rotation)
        .Member("sample_aspect_ratio", Ratio(s.sarNum, s.sarDen, ':'))
        .Member("field_order", s.fieldOrder);
  } else if (s.type == "audio") {
    json.Member("channels", s.channels).Member("samples_per_sec", s.sampleRate);
  }
  json.EndObject();
}

std::string StreamLine(const DemuxedStreamFacts& s) {
  // snprintf cuts a line that would not fit and still ends it with a null, so long codec names
  // cannot overrun the buffer.
  char line[512];
  if (s.type == "video") {
    std::snprintf(line, sizeof line,
                  "Stream %d: video, %s, %dx%d %s, rate %d/%d%s, %lld frames, sample aspect "
                  "ratio %d:%d, %s, rotated %d degrees",
                  s.number, s.codec.c_str(), s.width, s.height, s.pixelFormat.c_str(), s.rateNum,
                  s.rateDen, s.variableRate ? " (variable)" : "", static_cast<long long>(s.frames),
                  s.sarNum, s.sarDen, s.fieldOrder.c_str(), s.rotation);
  } else if (s.type == "audio") {
    std::snprintf(line, sizeof line, "Stream %d: audio, %s, %d channels, %d Hz", s.number,
                  s.codec.c_str(), s.channels, s.sampleRate);
  } else {
    std::snprintf(line, sizeof line, "Stream %d: other, %s", s.number, s.codec.c_str());
  }
  // Copied out first, because the buffer is used again for the duration.
  std::string text = line;
  // A duration or bit rate of zero or less is left out of the text, while the JSON carries the
  // value as it is.
  if (s.seconds > 0) {
    std::snprintf(line, sizeof line, ", %.3f s", s.seconds);
    text += line;
  }
  // Whole-number division drops the remainder: 128500 bit/s shows as 128 kbit/s.
  if (s.bitRate > 0) text += ", " + std::to_string(s.bitRate / 1000) + " kbit/s";
  return text;
}

}  // namespace

std::string MovieInfoJson(const DemuxedMovie& movie) {
  JsonWriter json;
  json.BeginObject()
      .Member("file", ToUtf8(movie.path()))
      .Member("container", movie.containerName())
      .Member("length", movie.FrameCount())
      .Member("first_video", movie.videoStreamIndex());
  json.Key("streams").BeginArray();
  for (const DemuxedStreamFacts& s : movie.streams()) WriteStream(json, s);
  json.EndArray().EndObject();
  return json.Text();
}

void PrintMovieInfoText(const DemuxedMovie& movie) {
  std::printf("File: %s\n", ToUtf8(movie.path()).c_str());
  std::printf("Container: %s (read through FFmpeg, as an original)\n",
              movie.containerName().c_str());
  std::printf("Length: %lld frames\n", static_cast<long long>(movie.FrameCount()));
  for (const DemuxedStreamFacts& s : movie.streams()) std::printf("%s\n", StreamLine(s).c_str());
}

}  // namespace zembrel::cli
