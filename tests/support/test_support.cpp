/*
 * Drives ffmpeg and ffprobe through the shell and turns what they print into values that tests can
 * compare, next to scratch folders and plain file reading and writing. The tool helpers build a
 * command line, pass paths through Quote and hand it to Run, whose captured text they then split
 * by line and field. Run itself reports nothing to the test: Ffmpeg, ProbePackets and FrameMd5s
 * check the exit code, while ProbeStreamField, ProbeStreamCount and FfmpegLumaPsnr show a failed
 * tool only through what they return. No state is shared between calls.
 */
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace zembrel::test {

TempDir::TempDir() {
  std::string base = std::string(ZEMBREL_BINARY_DIR) + "/test-tmp";
  std::filesystem::create_directories(base);
  std::string pattern = base + "/t-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  // mkdtemp writes the chosen letters over the six X's in place, so it needs a writable copy of
  // the pattern that ends in a null.
  name.push_back('\0');
  if (!mkdtemp(name.data())) {
    ADD_FAILURE() << "mkdtemp failed under " << base;
  }
  path_ = name.data();
}

TempDir::~TempDir() {
  // With an error code remove_all does not throw for a file it cannot remove; an exception leaving
  // a destructor would end the whole test program.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string Quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    // Nothing can be escaped inside single quotes, so each quote closes the string, adds an
    // escaped quote and opens it again: it's becomes 'it'\''s'.
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

CommandResult Run(const std::string& commandLine) {
  CommandResult result;
  std::string line = commandLine + " 2>&1";
  FILE* pipe = popen(line.c_str(), "r");
  if (!pipe) return result;
  std::array<char, 65536> buffer;
  size_t n;
  // Reads until the command closes its output; a command that prints more than the pipe holds
  // would otherwise block and pclose would wait for it.
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
    result.output.append(buffer.data(), n);
  int status = pclose(pipe);
  // A command line ended by a signal has no exit code and gives -1, the same as one that popen
  // could not start.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

void Ffmpeg(const std::string& args) {
  CommandResult r = Run("ffmpeg -nostdin -hide_banner -loglevel error -y " + args);
  // ASSERT returns from this function only, so the calling test records the failure and still runs
  // on.
  ASSERT_EQ(r.exitCode, 0) << "ffmpeg " << args << "\n" << r.output;
}

std::vector<ProbePacket> ProbePackets(const std::string& path, int streamIndex) {
  CommandResult r = Run("ffprobe -v error -select_streams " + std::to_string(streamIndex) +
                        " -show_entries packet=size,flags,pos -of csv=p=0 " + Quote(path));
  EXPECT_EQ(r.exitCode, 0) << r.output;
  std::vector<ProbePacket> packets;
  std::istringstream lines(r.output);
  std::string line;
  while (std::getline(lines, line)) {
    // size,pos,flags  (ffprobe prints the fields in its own order)
    std::vector<std::string> fields;
    std::istringstream parts(line);
    std::string field;
    while (std::getline(parts, field, ',')) fields.push_back(field);
    // Blank lines and others with fewer than three fields are not packets.
    if (fields.size() < 3) continue;
    ProbePacket p;
    p.size = std::atoll(fields[0].c_str());
    // atoll would turn "N/A" into 0, which is also a real offset, so it is mapped to -1 here.
    p.pos = fields[1] == "N/A" ? -1 : std::atoll(fields[1].c_str());
    p.key = fields[2].find('K') != std::string::npos;
    packets.push_back(p);
  }
  return packets;
}

std::string ProbeStreamField(const std::string& path, int streamIndex, const std::string& field) {
  CommandResult r = Run("ffprobe -v error -select_streams " + std::to_string(streamIndex) +
                        " -show_entries stream=" + field + " -of default=nw=1:nk=1 " + Quote(path));
  std::string out = r.output;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

int ProbeStreamCount(const std::string& path) {
  CommandResult r = Run("ffprobe -v error -show_entries stream=index -of csv=p=0 " + Quote(path));
  int count = 0;
  for (char c : r.output) count += c == '\n';
  return count;
}

std::string DecodeErrors(const std::string& path) {
  CommandResult r = Run("ffmpeg -nostdin -hide_banner -v error -i " + Quote(path) + " -f null -");
  // A failure without any message gets a text of its own, so that an empty result still means that
  // the file decoded without complaint.
  if (r.exitCode != 0 && r.output.empty())
    return "ffmpeg exited with " + std::to_string(r.exitCode);
  return r.output;
}

std::vector<std::string> FrameMd5s(const std::string& path) {
  CommandResult r = Run("ffmpeg -nostdin -hide_banner -v error -i " + Quote(path) +
                        " -map 0:v:0 -f framemd5 - 2>/dev/null");
  EXPECT_EQ(r.exitCode, 0) << r.output;
  std::vector<std::string> hashes;
  std::istringstream lines(r.output);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#') continue;
    // The hash is the last field, and the 2 steps over the comma and the space before it.
    hashes.push_back(line.substr(line.rfind(',') + 2));
  }
  return hashes;
}

std::vector<FfmpegLumaFrame> FfmpegLumaPsnr(const std::string& movie, const std::string& original) {
  CommandResult r =
      Run("ffmpeg -nostdin -hide_banner -v error -i " + Quote(movie) + " -i " + Quote(original) +
          " -lavfi \"[0]format=yuv420p[d];[1]format=yuv420p[o];[d][o]psnr=stats_file=-\" -f null - "
          "2>/dev/null");
  std::vector<FfmpegLumaFrame> frames;
  std::istringstream lines(r.output);
  std::string line;
  while (std::getline(lines, line)) {
    size_t psnr = line.find("psnr_y:");
    size_t mse = line.find("mse_y:");
    // Only lines that carry both figures describe a frame.
    if (psnr == std::string::npos || mse == std::string::npos) continue;
    // The 7 is the length of "psnr_y:" and the value ends at the next space: "psnr_y:41.25
    // psnr_u:40.10" gives "41.25". The 6 below is the length of "mse_y:", where atof stops at the
    // space by itself.
    std::string value = line.substr(psnr + 7, line.find(' ', psnr) - psnr - 7);
    frames.push_back(
        {value == "inf" ? 100.0 : std::atof(value.c_str()), std::atof(line.c_str() + mse + 6)});
  }
  return frames;
}

// A file that cannot be opened reads as empty, just like one without bytes.
std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace zembrel::test
