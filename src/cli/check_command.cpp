// `check FILE`: the merge dialog's "Check AVI" text, the video and audio
// length of a file in milliseconds.

#include <cstdio>
#include <memory>

#include "cli/commands.h"
#include "media/cavi_file.h"

namespace zembrel::cli {
namespace {

// "%d msec" of the stream's whole length; "none" when there is no such stream,
// which a length of 0 would hide.
std::string LengthText(CAVIFile& file, int number) {
  CAVIStream* stream = file.GetStream(number);
  if (!stream) return "none";
  char text[32];
  std::snprintf(text, sizeof text, "%d msec", stream->SampleToTime(stream->GetLength()));
  return text;
}

int RunCheck(Session& session, const std::string& path) {
  CAVIFile file;
  if (!file.Open(path, true)) return kExitFailure;
  session.EndProgress();
  std::printf("Check for %s\n\n", ToUtf8(path).c_str());
  std::printf("Video Length: %s\n", LengthText(file, file.GetFirstVideo()).c_str());
  std::printf("Audio Length: %s\n", LengthText(file, file.GetFirstAudio()).c_str());
  return kExitOk;
}

}  // namespace

void AddCheckCommand(CLI::App& app, CommandAction& action) {
  auto path = std::make_shared<std::string>();
  CLI::App* command = app.add_subcommand("check", "Show the video and audio length of a file");
  command->add_option("FILE", *path, "The AVI file")->required();
  command->callback(
      [path, &action] { action = [path](Session& session) { return RunCheck(session, *path); }; });
}

}  // namespace zembrel::cli
