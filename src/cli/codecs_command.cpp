// `codecs [--json]`: the encoders the two-codec pass can use, and the two presets.

#include <cstdio>
#include <memory>

#include "cli/commands.h"
#include "cli/json_writer.h"
#include "codec/catalogue.h"

namespace zembrel::cli {
namespace {

// The separator depends on the text so far being non-empty, so there is none before the first item
// and none after the last; an empty list gives an empty text.
std::string Joined(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) text += (text.empty() ? "" : ", ") + item;
  return text;
}

void PrintCodec(const CodecInfo& codec) {
  std::printf("%s: %s\n", codec.encoder.c_str(), codec.description.c_str());
  std::printf("  FourCCs: %s\n", Joined(codec.fourccs).c_str());
  for (const CodecOptionInfo& option : codec.options) {
    std::printf("  %s=%s  %s\n", option.key.c_str(), option.defaultValue.c_str(),
                option.description.c_str());
  }
}

// Builds one document with two arrays, "encoders" and "presets". Each encoder's object stays open
// across both inner loops, so the EndArray and EndObject calls after them must keep matching the
// Begin calls before them.
std::string CodecsJson() {
  JsonWriter json;
  json.BeginDocument().Key("encoders").BeginArray();
  for (const CodecInfo& codec : AvailableCodecs()) {
    json.BeginObject()
        .Member("encoder", codec.encoder)
        .Member("description", codec.description)
        .Key("fourccs")
        .BeginArray();
    for (const std::string& fourcc : codec.fourccs) json.String(fourcc);
    json.EndArray().Key("options").BeginArray();
    for (const CodecOptionInfo& option : codec.options) {
      json.BeginObject()
          .Member("key", option.key)
          .Member("default", option.defaultValue)
          .Member("description", option.description)
          .EndObject();
    }
    json.EndArray().EndObject();
  }
  json.EndArray().Key("presets").BeginArray();
  for (const CodecPreset& preset : CodecPresets()) {
    json.BeginObject()
        .Member("name", preset.name)
        .Member("description", preset.description)
        .Member("options", preset.options)
        .EndObject();
  }
  return json.EndArray().EndObject().Text();
}

int RunCodecs(Session& session, bool asJson) {
  // Progress is ended before either form of the list goes to stdout.
  session.EndProgress();
  if (asJson) {
    std::printf("%s\n", CodecsJson().c_str());
    return kExitOk;
  }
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

// The parser writes the flag through the reference after this function has returned. The callback
// and the action therefore each hold a copy of the shared pointer, which keeps the flag alive
// until the command runs. `action` is captured by reference and must outlive the parsing.
void AddCodecsCommand(CLI::App& app, CommandAction& action) {
  auto asJson = std::make_shared<bool>(false);
  CLI::App* command =
      app.add_subcommand("codecs", "List the encoders, their options and the presets");
  command->add_flag("--json", *asJson, "Print JSON instead of text");
  // Parsing only stores the action; nothing is printed until the caller runs it with a session.
  command->callback([asJson, &action] {
    action = [asJson](Session& session) { return RunCodecs(session, *asJson); };
  });
}

}  // namespace zembrel::cli
