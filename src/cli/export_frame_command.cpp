// `export-frame FILE N --out PICTURE.bmp`: frame N of the first video stream,
// as the decoder delivers it to the preview screens and the oracle.

#include <cstdio>
#include <memory>

#include "cli/bmp_file.h"
#include "cli/commands.h"
#include "media/cavi_file.h"

namespace zembrel::cli {
namespace {

struct ExportOptions {
  std::string file;
  int frame = 0;
  std::string out;
};

Status WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return Status::Error("Cannot create " + path);
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    std::remove(path.c_str());
    return Status::Error("Cannot write " + path);
  }
  return Status::Ok();
}

int RunExportFrame(Session& session, const ExportOptions& options) {
  CAVIFile file;
  if (!file.Open(options.file, true)) return kExitFailure;
  CAVIStream* video = file.GetStream(file.GetFirstVideo());
  if (!video) return session.Fail(options.file + " has no video stream");
  int length = video->GetLength();
  if (options.frame < 0 || options.frame >= length) {
    return session.Fail("Frame " + std::to_string(options.frame) + " is not in " + options.file +
                        " (frames 0 to " + std::to_string(length - 1) + ")");
  }
  const uint8_t* dib = video->GetFrame(options.frame);
  if (!dib) return session.Fail(video->LastDecodeError());
  Result<std::vector<uint8_t>> bmp = PackedDibToBmp(dib);
  if (!bmp) return session.Fail(bmp.message());
  if (Status written = WriteWholeFile(options.out, *bmp); !written) {
    return session.Fail(written.message());
  }
  return kExitOk;
}

}  // namespace

void AddExportFrameCommand(CLI::App& app, CommandAction& action) {
  auto options = std::make_shared<ExportOptions>();
  CLI::App* command =
      app.add_subcommand("export-frame", "Write one decoded frame of the first video as BMP");
  command->add_option("FILE", options->file, "The AVI file")->required();
  command->add_option("N", options->frame, "The frame number, from 0")->required();
  command->add_option("--out", options->out, "The BMP file to write")->required();
  command->callback([options, &action] {
    action = [options](Session& session) { return RunExportFrame(session, *options); };
  });
}

}  // namespace zembrel::cli
