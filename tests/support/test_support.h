#pragma once

// Helpers shared by the tests: scratch folders, running the independent tools
// (ffmpeg, ffprobe) and reading what ffprobe says of a file.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zembrel::test {

// Whether the tests run under ThreadSanitizer (make tsan), which starts a
// thread of its own at any time and cannot follow threads started in a child
// of a process that had threads when it forked.
#if defined(__SANITIZE_THREAD__)
inline constexpr bool kThreadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
inline constexpr bool kThreadSanitizer = true;
#else
inline constexpr bool kThreadSanitizer = false;
#endif
#else
inline constexpr bool kThreadSanitizer = false;
#endif
// Threads a sanitizer may have started besides the program's own.
inline constexpr size_t kSanitizerThreads = kThreadSanitizer ? 1 : 0;

// A fresh folder under the build tree, removed when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

struct CommandResult {
  int exitCode = -1;
  std::string output;  // stdout and stderr together
};

// Runs a shell command line; the output is captured.
CommandResult Run(const std::string& commandLine);
// Single-quotes a path or argument for the shell.
std::string Quote(const std::string& text);

// Runs `ffmpeg -hide_banner -loglevel error -y ARGS`; fails the test on error.
void Ffmpeg(const std::string& args);

struct ProbePacket {
  int64_t size = 0;
  bool key = false;
  int64_t pos = -1;  // byte offset ffprobe reports for the packet, -1 when none
};

// Packets of stream `streamIndex` as ffprobe reports them.
std::vector<ProbePacket> ProbePackets(const std::string& path, int streamIndex);
// One field of one stream, e.g. ProbeStreamField(path, 0, "codec_tag_string").
std::string ProbeStreamField(const std::string& path, int streamIndex, const std::string& field);
// Number of streams ffprobe sees.
int ProbeStreamCount(const std::string& path);
// `ffmpeg -v error -i path -f null -`: its messages; empty when the file decodes cleanly.
std::string DecodeErrors(const std::string& path);
// The MD5 of every decoded picture of the first video stream, in order, as
// ffmpeg's framemd5 gives them.
std::vector<std::string> FrameMd5s(const std::string& path);

// ffmpeg's psnr filter's luma figures of each frame of `movie` against
// `original`, both as yuv420p; a frame identical to the original is 100 dB.
struct FfmpegLumaFrame {
  double psnr = 0;
  double mse = 0;
};
std::vector<FfmpegLumaFrame> FfmpegLumaPsnr(const std::string& movie, const std::string& original);

std::vector<uint8_t> ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace zembrel::test
