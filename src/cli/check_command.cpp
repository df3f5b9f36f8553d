// `check FILE [--json]`: the merge dialog's "Check AVI" text, the video and
// audio length of a file in milliseconds.

#include <cstdio>
#include <memory>

#include "cli/commands.h"
#include "cli/json_writer.h"
#include "cli/movie_json.h"
#include "media/cavi_file.h"

namespace zembrel::cli {
namespace {

struct CheckOptions {
  std::string path;
  bool json = false;
};

// "%d msec" of the stream's whole length; "none" when there is no such stream,
// which a length of 0 would hide.
std::string LengthText(std::optional<int> milliseconds) {
  if (!milliseconds) return "none";
  char text[32];
  std::snprintf(text, sizeof text, "%d msec", *milliseconds);
  return text;
}

int RunCheck(Session& session, const CheckOptions& options) {
  CAVIFile file;
  if (!ShowOpenMessages(session.host(), file, file.Open(options.path))) return kExitFailure;
  session.EndProgress();
  std::optional<int> video = StreamMilliseconds(file, file.GetFirstVideo());
  std::optional<int> audio = StreamMilliseconds(file, file.GetFirstAudio());
  if (options.json) {
    JsonWriter json;
    json.BeginDocument()
        .Member("file", options.path)
        .Member("video_length", LengthText(video))
        .Member("audio_length", LengthText(audio));
    MillisecondsMember(json, "video_ms", video);
    MillisecondsMember(json, "audio_ms", audio);
    std::printf("%s\n", json.EndObject().Text().c_str());
    return kExitOk;
  }
  std::printf("Check for %s\n\n", ToUtf8(options.path).c_str());
  std::printf("Video Length: %s\n", LengthText(video).c_str());
  std::printf("Audio Length: %s\n", LengthText(audio).c_str());
  return kExitOk;
}

}  // namespace

void AddCheckCommand(CLI::App& app, CommandAction& action) {
  auto options = std::make_shared<CheckOptions>();
  CLI::App* command = app.add_subcommand("check", "Show the video and audio length of a file");
  command->add_option("FILE", options->path, "The AVI file")->required();
  command->add_flag("--json", options->json, "Print JSON instead of text");
  command->callback([options, &action] {
    action = [options](Session& session) { return RunCheck(session, *options); };
  });
}

}  // namespace zembrel::cli
