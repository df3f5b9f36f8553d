// `export-frame FILE N --out PICTURE.bmp`: frame N of the first video stream,
// as the decoder delivers it to the preview screens and the oracle.

#include <cstdio>
#include <memory>

#include "avi/file_io_temporary.h"
#include "cli/bmp_file.h"
#include "cli/commands.h"
#include "cli/job_steps.h"
#include "media/cavi_file.h"

namespace zembrel::cli {
namespace {

struct ExportOptions {
  std::string file;
  int frame = 0;
  std::string out;
};

// The picture replaces an old file of its name only once it is whole.
Status WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  // Building the string from a begin and end pair keeps zero bytes in the picture; a plain C
  // string would stop at the first one.
  Status written = WriteFileReplacing(path, std::string(bytes.begin(), bytes.end()));
  if (written) return written;
  return Status::Error("Cannot write " + path + "\r\n\r\n" + written.message());
}

int RunExportFrame(Session& session, const ExportOptions& options) {
  // The paths are checked before the movie is opened, so a refused output costs no decoding and
  // touches no file.
  if (int code = CheckOutputs(session, {{kRoleMovie, options.file}}, {{kRolePicture, options.out}});
      code != kExitOk) {
    return code;
  }
  CAVIFile file;
  if (!ShowOpenMessages(session.host(), file, file.Open(options.file))) return kExitFailure;
  CAVIStream* video = file.GetStream(file.GetFirstVideo());
  if (!video) return session.Fail(options.file + " has no video stream");
  int length = video->GetLength();
  // Frame numbers start at 0, so with a length of 250 frame 249 is accepted and 250 refused. An
  // empty stream refuses every number.
  if (options.frame < 0 || options.frame >= length) {
    return session.Fail("Frame " + std::to_string(options.frame) + " is not in " + options.file +
                        " (frames 0 to " + std::to_string(length - 1) + ")");
  }
  const uint8_t* dib = video->GetFrame(options.frame);
  if (!dib) return session.Fail(video->LastDecodeError());
  // The decoded picture is only borrowed from the stream and not freed here, so file must stay
  // alive until the conversion is done.
  Result<std::vector<uint8_t>> bmp = PackedDibToBmp(dib);
  if (!bmp) return session.Fail(bmp.message());
  if (Status written = WriteWholeFile(options.out, *bmp); !written) {
    return session.Fail(written.message());
  }
  return kExitOk;
}

}  // namespace

void AddExportFrameCommand(CLI::App& app, CommandAction& action) {
  // The parser keeps references to these fields and fills them after this function has returned.
  // The lambdas hold copies of the shared pointer, which keeps the options alive until the command
  // has run.
  auto options = std::make_shared<ExportOptions>();
  CLI::App* command =
      app.add_subcommand("export-frame", "Write one decoded frame of the first video as BMP");
  command->add_option("FILE", options->file, "The AVI file")->required();
  command->add_option("N", options->frame, "The frame number, from 0")->required();
  command->add_option("--out", options->out, "The BMP file to write")->required();
  // Parsing only stores the action; the work starts when the caller runs it with a session. The
  // action is captured by reference and must outlive the parse.
  command->callback([options, &action] {
    action = [options](Session& session) { return RunExportFrame(session, *options); };
  });
}

}  // namespace zembrel::cli
