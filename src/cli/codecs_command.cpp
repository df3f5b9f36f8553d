// `codecs`: the encoders the two-codec pass can use, and the two presets.

#include <cstdio>
#include <memory>

#include "cli/commands.h"
#include "codec/catalogue.h"

namespace zembrel::cli {
namespace {

// The separator goes in front of an item once there is text, so nothing trails the last one, and
// an empty list gives an empty text.
std::string Joined(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) text += (text.empty() ? "" : ", ") + item;
  return text;
}

void PrintCodec(const CodecInfo& codec) {
  std::printf("%s: %s\n", codec.encoder.c_str(), codec.description.c_str());
  std::printf("  FourCCs: %s\n", Joined(codec.fourccs).c_str());
  // Options are shown as key=value, the form they take in a CODEC text.
  for (const CodecOptionInfo& option : codec.options) {
    std::printf("  %s=%s  %s\n", option.key.c_str(), option.defaultValue.c_str(),
                option.description.c_str());
  }
}

int RunCodecs(Session& session) {
  // Progress ends before the first result line is printed, since both may share a terminal.
  session.EndProgress();
  std::printf("Encoders (CODEC: encoder[:key=value]...; the defaults are shown):\n");
  for (const CodecInfo& codec : AvailableCodecs()) PrintCodec(codec);
  std::printf("\nPresets (a preset name is a CODEC text too):\n");
  for (const CodecPreset& preset : CodecPresets()) {
    std::printf("%s: %s\n  %s\n", preset.name.c_str(), preset.description.c_str(),
                preset.options.c_str());
  }
  return kExitOk;
}

}  // namespace

void AddCodecsCommand(CLI::App& app, CommandAction& action) {
  CLI::App* command =
      app.add_subcommand("codecs", "List the encoders, their options and the presets");
  // Parsing just stores the action; the listing is printed when it is run with a session. `action`
  // is held by reference and must outlive the parsing.
  command->callback([&action] { action = [](Session& session) { return RunCodecs(session); }; });
}

}  // namespace zembrel::cli
