// `info FILE [--json] [--samples]`: the file as our reader sees it.

#include <cstdio>
#include <memory>

#include "avi/fourcc.h"
#include "cli/commands.h"
#include "cli/json_writer.h"
#include "cli/movie_info.h"
#include "media/cavi_file.h"

namespace zembrel::cli {
namespace {

struct InfoOptions {
  std::string file;
  bool json = false;
  // Takes effect only together with json, and only for files read by the AVI reader.
  bool samples = false;
};

// One stream, with the fields that do not apply to its type left at zero.
struct StreamFacts {
  // The stream's index in the reader; WriteStream uses it to find the stream again.
  int number = 0;
  std::string type;
  std::string handler;
  std::string compression;
  int formatTag = 0;
  // Rate divided by scale gives samples per second: 30000 over 1001 is about 29.97 frames per
  // second for video.
  uint32_t scale = 0, rate = 0, start = 0, length = 0, sampleSize = 0;
  int blockAlign = 0;
  int width = 0, height = 0, bitCount = 0;  // height: the picture's, positive
  std::string rowOrder;                     // video: "bottom-up" or "top-down"
  int channels = 0;
  uint32_t samplesPerSec = 0;
  int64_t keyFrames = 0;
  uint64_t bytes = 0;
  size_t chunks = 0;
};

// DescribeStream, WriteStream and StreamLine compare against these exact words, so changing one
// here means changing it there too.
std::string TypeName(uint32_t fccType) {
  if (fccType == fourcc::kVids) return "video";
  if (fccType == fourcc::kAuds) return "audio";
  return "other";
}

// The number must be below the reader's stream count; both callers loop within it. The values are
// copied, so the result does not depend on the reader afterwards.
StreamFacts DescribeStream(const AviReader& reader, int number) {
  const AviStreamData& data = reader.Stream(size_t(number));
  StreamFacts facts;
  facts.number = number;
  facts.type = TypeName(data.info.fccType);
  facts.handler = FourCCToText(data.info.fccHandler);
  facts.scale = data.info.scale;
  facts.rate = data.info.rate;
  facts.start = data.info.start;
  facts.length = data.info.length;
  facts.sampleSize = data.info.sampleSize;
  // These three are taken from the index, whereas the length above is what the stream header
  // states, so the two need not agree.
  facts.keyFrames = data.index.KeyCount();
  facts.bytes = data.index.TotalBytes();
  facts.chunks = data.index.ChunkCount();
  if (facts.type == "video") {
    // A format block that cannot be parsed is no error here: the stream is still listed, with its
    // size and bit count at zero and its compression and row order empty.
    if (Result<BitmapInfoHeader> bitmap = ParseBitmapInfoHeader(data.format)) {
      facts.compression = FourCCToText(bitmap->compression);
      // The reader has refused heights that cannot be negated.
      facts.width = bitmap->width;
      // In a bitmap header a negative height marks rows stored from the top down. A height of -480
      // is thus reported as 480 with "top-down", and 480 as 480 with "bottom-up".
      facts.height = bitmap->height < 0 ? -bitmap->height : bitmap->height;
      facts.rowOrder = bitmap->height < 0 ? "top-down" : "bottom-up";
      facts.bitCount = bitmap->bitCount;
    }
  } else if (facts.type == "audio") {
    // As for video, a wave format that cannot be parsed leaves the audio fields at zero.
    if (Result<WaveFormat> wave = ParseWaveFormat(data.format)) {
      facts.formatTag = wave->formatTag;
      facts.blockAlign = wave->blockAlign;
      facts.channels = wave->channels;
      facts.samplesPerSec = wave->samplesPerSec;
    }
  }
  return facts;
}

// Writes one pair per chunk in index order, its size and its key flag, for example [5120,true].
// Pairs instead of named members keep the output small for long movies.
void WriteSamples(JsonWriter& json, const AviStreamIndex& index) {
  json.Key("samples").BeginArray();
  for (size_t i = 0; i < index.ChunkCount(); ++i) {
    const AviChunkRef& chunk = index.Chunk(i);
    json.BeginArray().UInt(chunk.size).Bool(chunk.key).EndArray();
  }
  json.EndArray();
}

// Every stream gets the same members whatever its type, so a zero width on an audio stream means
// "does not apply".
void WriteStream(JsonWriter& json, const StreamFacts& s, const AviReader& reader, bool samples) {
  json.BeginObject()
      .Member("number", s.number)
      .Member("type", s.type)
      .Member("handler", s.handler)
      .Member("compression", s.compression)
      .Member("format_tag", s.formatTag)
      .Member("scale", s.scale)
      .Member("rate", s.rate)
      .Member("start", s.start)
      .Member("length", s.length)
      .Member("sample_size", s.sampleSize)
      .Member("block_align", s.blockAlign)
      .Member("width", s.width)
      .Member("height", s.height)
      .Member("row_order", s.rowOrder)
      .Member("bit_count", s.bitCount)
      .Member("channels", s.channels)
      .Member("samples_per_sec", s.samplesPerSec)
      .Member("key_frames", s.keyFrames)
      .Member("bytes", s.bytes)
      .Member("chunks", s.chunks);
  // The facts hold only the totals of the index, so the chunks are fetched from the reader again.
  // Audio streams never get a sample list, even when samples were asked for.
  if (samples && s.type == "video") WriteSamples(json, reader.Stream(size_t(s.number)).index);
  json.EndObject();
}

std::string InfoJson(CAVIFile& file, const AviReader& reader, bool samples) {
  JsonWriter json;
  json.BeginDocument()
      .Member("file", file.GetFileName())
      .Member("length", file.GetFileLength())
      .Member("first_video", file.GetFirstVideo())
      .Member("first_audio", file.GetFirstAudio())
      .Member("index_rebuilt", reader.indexRebuilt())
      .Member("open_dml", reader.isOpenDml());
  // The array is written even when there are no warnings, so the key is present in every document.
  json.Key("warnings").BeginArray();
  for (const std::string& warning : reader.warnings()) json.String(warning);
  json.EndArray();
  json.Key("streams").BeginArray();
  for (size_t i = 0; i < reader.StreamCount(); ++i) {
    WriteStream(json, DescribeStream(reader, int(i)), reader, samples);
  }
  json.EndArray().EndObject();
  return json.Text();
}

std::string StreamLine(const StreamFacts& s) {
  // snprintf cuts a longer line to fit and still ends it with a zero, so an overlong text is
  // shortened and cannot overrun the buffer. The byte and chunk counts are appended afterwards as
  // strings and are not subject to this limit.
  char line[512];
  if (s.type == "video") {
    // The casts and format letters have to match the field types. The key frame count is cast to
    // long long because int64_t is a different type on some platforms, and %lld expects exactly
    // that one.
    std::snprintf(line, sizeof line,
                  "Stream %d: video, handler '%s', compression '%s', %dx%d%s, %d bits, "
                  "rate %u/%u, %u frames, %lld key frames",
                  s.number, s.handler.c_str(), s.compression.c_str(), s.width, s.height,
                  s.rowOrder == "top-down" ? " top-down" : "", s.bitCount, s.rate, s.scale,
                  s.length, static_cast<long long>(s.keyFrames));
  } else if (s.type == "audio") {
    std::snprintf(line, sizeof line,
                  "Stream %d: audio, format tag %d, %d channels, %u Hz, block align %d, "
                  "rate %u/%u, %u samples of %u bytes",
                  s.number, s.formatTag, s.channels, s.samplesPerSec, s.blockAlign, s.rate, s.scale,
                  s.length, s.sampleSize);
  } else {
    std::snprintf(line, sizeof line, "Stream %d: other, handler '%s', %u samples", s.number,
                  s.handler.c_str(), s.length);
  }
  return std::string(line) + ", " + std::to_string(s.bytes) + " bytes in " +
         std::to_string(s.chunks) + " chunks";
}

void PrintInfoText(CAVIFile& file, const AviReader& reader) {
  std::printf("File: %s\n", ToUtf8(file.GetFileName()).c_str());
  std::printf("Length: %d frames\n", file.GetFileLength());
  std::printf("First video stream: %d\nFirst audio stream: %d\n", file.GetFirstVideo(),
              file.GetFirstAudio());
  std::printf("Index: %s%s\n", reader.indexRebuilt() ? "rebuilt from the chunks" : "as stored",
              reader.isOpenDml() ? ", OpenDML" : "");
  for (const std::string& warning : reader.warnings()) {
    std::printf("Warning: %s\n", ToUtf8(FoldLines(warning)).c_str());
  }
  for (size_t i = 0; i < reader.StreamCount(); ++i) {
    std::printf("%s\n", StreamLine(DescribeStream(reader, int(i))).c_str());
  }
}

// The file is first opened as an AVI, and a failure there is not shown, since the second attempt
// may still read it as another kind of movie. Only if that fails too are messages shown and the
// command ended.
int RunInfo(Session& session, const InfoOptions& options) {
  CAVIFile file;
  // An AVI as our reader reads it; another movie as an original would be read.
  if (!file.Open(options.file) &&
      !ShowOpenMessages(session.host(), file, file.OpenOriginal(options.file)))
    return kExitFailure;
  // A movie object is present when the file was not read by the AVI reader. This branch has its
  // own output functions and ignores the samples option.
  if (const std::shared_ptr<const DemuxedMovie>& movie = file.GetMovie()) {
    // Progress display is ended before anything goes to stdout, here and in the AVI branch below.
    session.EndProgress();
    if (options.json) {
      std::printf("%s\n", MovieInfoJson(*movie).c_str());
    } else {
      PrintMovieInfoText(*movie);
    }
    return kExitOk;
  }
  const std::shared_ptr<const AviReader>& reader = file.GetReader();
  if (!reader) return session.Fail("No reader for " + options.file);
  session.EndProgress();
  if (options.json) {
    std::printf("%s\n", InfoJson(file, *reader, options.samples).c_str());
  } else {
    PrintInfoText(file, *reader);
  }
  return kExitOk;
}

}  // namespace

void AddInfoCommand(CLI::App& app, CommandAction& action) {
  // Shared because the parser writes into these fields, and the stored action reads them, after
  // this function has returned.
  auto options = std::make_shared<InfoOptions>();
  CLI::App* command = app.add_subcommand(
      "info", "Show what the AVI reader sees of a file, or FFmpeg of another movie");
  command->add_option("FILE", options->file, "The AVI file, or a movie in another container")
      ->required();
  command->add_flag("--json", options->json, "Print JSON instead of text");
  command->add_flag("--samples", options->samples,
                    "With --json: the size and key flag of every video frame");
  // Nothing is opened during parsing; the callback only selects what the caller will run once it
  // has a session.
  command->callback([options, &action] {
    action = [options](Session& session) { return RunInfo(session, *options); };
  });
}

}  // namespace zembrel::cli
