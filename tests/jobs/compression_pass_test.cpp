// Modes 3 and 4 over real files: an uncompressed original compressed into the
// LOW and the FAST movie in one pass. Outputs are read back with ffprobe and
// compared with the original by ffmpeg.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "avi/file_io.h"
#include "avi/file_io_temporary.h"
#include "avi/fourcc.h"
#include "codec/catalogue.h"
#include "codec/encoder_table.h"
#include "jobs/creation_job.h"
#include "jobs/win_base_thread.h"
#include "support/avi_writer_support.h"
#include "support/recording_host_support.h"
#include "support/test_support.h"

namespace zembrel {
namespace {

using test::Ffmpeg;
using test::ProbePackets;
using test::Quote;
using test::TempDir;

class FixedOptions : public CompressionOptionsSource {
 public:
  CompressionOptions GetLowOptions() override { return low; }
  CompressionOptions GetFastOptions() override { return fast; }
  CompressionOptions low;
  CompressionOptions fast;
};

CompressionOptions Parsed(const std::string& text) {
  Result<CompressionOptions> options = ParseCompressionOptions(text);
  EXPECT_TRUE(options) << text << ": " << options.message();
  return options ? *options : CompressionOptions{};
}

CompressionOptions Preset(const std::string& name) {
  for (const CodecPreset& preset : CodecPresets()) {
    if (preset.name == name) return Parsed(preset.options);
  }
  ADD_FAILURE() << "no preset " << name;
  return {};
}

std::string DecodedPcm(const std::string& path) {
  return test::Run("ffmpeg -nostdin -v error -i " + Quote(path) + " -map 0:a -f s16le -").output;
}

// ffmpeg's average PSNR of `path` against `reference`, in dB; 0 when none came.
double Psnr(const std::string& path, const std::string& reference) {
  std::string out = test::Run("ffmpeg -nostdin -hide_banner -i " + Quote(path) + " -i " +
                              Quote(reference) + " -lavfi psnr -f null -")
                        .output;
  size_t at = out.find("average:");
  return at == std::string::npos ? 0 : std::atof(out.c_str() + at + 8);
}

// Written in place in time order: each audio chunk (22050 Hz 16-bit mono)
// lies after the frames that start before it or with it and before those
// that start after it.
void ExpectInterleaved(const std::string& movie, int fps) {
  int frames = 0;
  uint64_t audioBytes = 0;
  int audioChunks = 0;
  for (const test::RiffChunk& chunk : test::ReadMoviChunks(movie)) {
    if (chunk.id == MakeFourCC("00dc")) ++frames;
    if (chunk.id != MakeFourCC("01wb")) continue;
    uint64_t sample = audioBytes / 2;
    ASSERT_GT(frames, 0);
    EXPECT_GT(uint64_t(frames) * 22050, sample * uint64_t(fps)) << "audio chunk " << audioChunks;
    EXPECT_LE(uint64_t(frames - 1) * 22050, sample * uint64_t(fps))
        << "audio chunk " << audioChunks;
    audioBytes += chunk.size;
    ++audioChunks;
  }
  EXPECT_GT(audioChunks, 1);
}

class CompressionPassTest : public ::testing::Test {
 protected:
  CompressionPassTest() {
    job.host = &host;
    job.compressionOptionsSource = &options;
    options.low = Parsed("msmpeg4:fourcc=DIV3:quality=4");
    options.fast = Parsed("msmpeg4:fourcc=DIV3:quality=8");
  }

  // Uncompressed 64x48 BGR, two seconds (or more), with or without 22050 Hz
  // PCM audio.
  std::string MakeOriginal(const std::string& rate, bool audio, int seconds = 2) {
    std::string path = dir.File("original.avi");
    std::string args = "-f lavfi -i testsrc2=size=64x48:rate=" + rate;
    if (audio) args += " -f lavfi -i sine=frequency=440:sample_rate=22050";
    args += " -t " + std::to_string(seconds) + " -c:v rawvideo -pix_fmt bgr24";
    if (audio) args += " -c:a pcm_s16le";
    Ffmpeg(args + " " + Quote(path));
    return path;
  }

  // What the full creation does: open the original, set up both movies at its
  // rate, run mode 4.
  void CompressAndClose(const std::string& original) {
    job.OpenSources("", "", original);
    CAVIStream* video = job.originalFile.GetStream(job.originalFile.GetFirstVideo());
    ASSERT_NE(video, nullptr);
    job.SetupCompressedOutput(low, video->GetRate(), false);
    job.SetupCompressedOutput(fast, video->GetRate(), true);
    job.SetMode(kModeCompressAndClose);
    job.Execute();
  }

  void ExpectTheRunEndedAsModeFour() {
    EXPECT_EQ(host.waitDialogResults, std::vector<int>{0});
    EXPECT_EQ(host.endBusyCalls, 0);
    EXPECT_FALSE(job.reenable);
    EXPECT_FALSE(job.abort.load());
  }

  TempDir dir;
  test::RecordingHost host;
  FixedOptions options;
  CCreationJob job;
  std::string low = dir.File("low.avi");
  std::string fast = dir.File("fast.avi");
};

TEST_F(CompressionPassTest, BothMoviesGetEveryFrameWithKeysEverySecond) {
  struct Case {
    const char* rate;
    bool audio;
    int fps;
    const char* frameRate;
  };
  const Case cases[] = {
      {"25", true, 25, "25/1"},
      {"30000/1001", false, 29, "29/1"},  // the stream rate is the whole GetRate
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    host.Clear();
    std::string original = MakeOriginal(c.rate, c.audio);
    int count = int(ProbePackets(original, 0).size());
    ASSERT_GE(count, 2 * c.fps);
    CompressAndClose(original);
    EXPECT_TRUE(job.GetOutcome().done) << job.GetOutcome().failure;
    EXPECT_TRUE(host.messages.empty()) << host.messages.front();
    EXPECT_TRUE(host.shown.empty()) << host.shown.front();
    ExpectTheRunEndedAsModeFour();

    for (const std::string& movie : {low, fast}) {
      SCOPED_TRACE(movie);
      std::vector<test::ProbePacket> packets = ProbePackets(movie, 0);
      ASSERT_EQ(int(packets.size()), count);
      for (int i = 0; i < count; ++i) EXPECT_EQ(packets[size_t(i)].key, i % c.fps == 0) << i;
      EXPECT_EQ(test::ProbeStreamField(movie, 0, "codec_tag_string"), "DIV3");
      EXPECT_EQ(test::ProbeStreamField(movie, 0, "r_frame_rate"), c.frameRate);
      EXPECT_EQ(test::ProbeStreamCount(movie), c.audio ? 2 : 1);
      EXPECT_EQ(test::DecodeErrors(movie), "");
      EXPECT_GT(Psnr(movie, original), 25.0);
      if (c.audio) {
        std::string pcm = DecodedPcm(original);
        EXPECT_FALSE(pcm.empty());
        EXPECT_TRUE(DecodedPcm(movie) == pcm) << "the original's audio, byte for byte";
        ExpectInterleaved(movie, c.fps);
      }
    }
  }
}

TEST_F(CompressionPassTest, ProgressCountsFramesThenAudio) {
  std::string original = MakeOriginal("25", true);
  CompressAndClose(original);
  const int count = 50;
  std::vector<std::string> statuses;
  std::vector<std::string> positions = {"0"};
  std::vector<std::string> percents = {"0 %"};
  for (int i = 0; i < count; ++i) {
    statuses.push_back("Creating Frame " + std::to_string(i) + " of 50 ... (Low and Fast)");
    double p = (10000.0 / count) * i;
    positions.push_back(std::to_string(int(p)));
    percents.push_back(std::to_string(int(p * 0.01)) + " %");
  }
  statuses.insert(statuses.end(), {"Writing Audio...", "Writing Sucessfull!"});
  positions.insert(positions.end(), {"0", "10000"});
  percents.insert(percents.end(), {"0 %", "100 %"});
  EXPECT_EQ(host.Texts("status"), statuses);
  EXPECT_EQ(host.Texts("position"), positions);
  EXPECT_EQ(host.Texts("percent"), percents);
  EXPECT_EQ(host.Texts("range"), std::vector<std::string>{"10000"});
}

TEST_F(CompressionPassTest, PresetsMakePlayableMovies) {
  options.low = Preset("Low-Motion");
  options.fast = Preset("Fast-Motion");
  std::string original = MakeOriginal("25", true);
  CompressAndClose(original);
  EXPECT_TRUE(job.GetOutcome().done) << job.GetOutcome().failure;
  for (const std::string& movie : {low, fast}) {
    SCOPED_TRACE(movie);
    EXPECT_EQ(ProbePackets(movie, 0).size(), 50u);
    EXPECT_EQ(test::DecodeErrors(movie), "");
    EXPECT_GT(Psnr(movie, original), 25.0);
  }
}

// An aborted pass leaves no movie under either name, and files that were
// there before stay as they were.
TEST_F(CompressionPassTest, AbortLeavesNoMovieAndKeepsOldFiles) {
  std::string original = MakeOriginal("25", true);
  test::WriteFileBytes(low, {'o', 'l', 'd'});
  job.abort = true;
  CompressAndClose(original);
  ExpectTheRunEndedAsModeFour();
  EXPECT_EQ(host.Texts("status"), std::vector<std::string>{"Writing aborted!"});
  EXPECT_FALSE(job.GetOutcome().done);
  EXPECT_TRUE(host.messages.empty()) << "the user asked for it: " << host.messages.front();
  EXPECT_FALSE(job.originalFile.IsOpen());
  EXPECT_EQ(test::ReadFileBytes(low), std::vector<uint8_t>({'o', 'l', 'd'}));
  EXPECT_FALSE(FileExists(fast));
  EXPECT_EQ(test::Run("ls -A " + Quote(dir.path())).output, "low.avi\noriginal.avi\n")
      << "no temporary file either";
}

// The pass killed in the middle of its frames by each signal that ends a
// program: the old movies stay as they were and nothing else is left, with
// unnamed temporary files and with named ones (which SIGKILL cannot remove).
TEST_F(CompressionPassTest, AKilledPassLeavesTheOldMoviesAlone) {
  class StatusHook : public test::RecordingHost {
   public:
    void SetStatusText(const std::string& text) override {
      test::RecordingHost::SetStatusText(text);
      if (hook) hook(text);
    }
    std::function<void(const std::string&)> hook;
  };
  std::string original = MakeOriginal("25", true);
  const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGKILL};
  for (bool unnamed : {true, false}) {
    for (int signal : signals) {
      if (signal == SIGKILL && !unnamed) continue;
      SCOPED_TRACE(std::string(unnamed ? "unnamed " : "named ") + strsignal(signal));
      test::WriteFileBytes(low, {'o', 'l', 'd'});
      test::WriteFileBytes(fast, {'o', 'l', 'd', '2'});
      int ready[2];
      ASSERT_EQ(pipe(ready), 0);
      pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        SetUnnamedTemporaryFiles(unnamed);
        StatusHook hooked;
        hooked.hook = [&](const std::string& text) {
          if (text.rfind("Creating Frame 10 ", 0) != 0) return;
          if (write(ready[1], "x", 1) != 1) _exit(2);
          for (;;) pause();
        };
        job.host = &hooked;
        CompressAndClose(original);
        _exit(3);
      }
      close(ready[1]);
      char byte = 0;
      ASSERT_EQ(read(ready[0], &byte, 1), 1) << "the pass did not reach frame 10";
      close(ready[0]);
      kill(child, signal);
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFSIGNALED(status));
      EXPECT_EQ(test::ReadFileBytes(low), std::vector<uint8_t>({'o', 'l', 'd'}));
      EXPECT_EQ(test::ReadFileBytes(fast), std::vector<uint8_t>({'o', 'l', 'd', '2'}));
      EXPECT_EQ(test::Run("ls -A " + Quote(dir.path())).output,
                "fast.avi\nlow.avi\noriginal.avi\n");
    }
  }
}

// Frames 3 and 7 of this original are cut short, so they cannot be decoded:
// the frame before stands in for each, every sample stays its frame, and the
// user is told once. Both movies, whether FAST compresses the pictures
// converted for LOW (the same picture format) or pictures of its own.
TEST_F(CompressionPassTest, UndecodableFramesAreReplacedByTheFrameBefore) {
  std::string original = dir.File("damaged.avi");
  {
    BitmapInfoHeader h;
    h.width = 64;
    h.height = 48;
    h.bitCount = 24;
    h.sizeImage = 64 * 48 * 3;
    std::vector<uint8_t> format;
    AppendBitmapInfoHeader(format, h);
    CAVIFile file;
    ASSERT_TRUE(file.Create(original));
    CAVIStream* video = file.GetStream(file.AddStream(file.CreateVideoStream(h, 25)));
    ASSERT_TRUE(video && video->SetFormat(format));
    for (int i = 0; i < 10; ++i) {
      // A bright bar that moves down by four rows a frame.
      std::vector<uint8_t> pixels(h.sizeImage, 40);
      for (size_t y = size_t(4 * i); y < size_t(4 * i + 4); ++y) {
        std::fill_n(pixels.begin() + std::ptrdiff_t(y * 64 * 3), 64 * 3, uint8_t(220));
      }
      if (i == 3 || i == 7) pixels.resize(100);
      ASSERT_TRUE(video->Write(pixels, 0x10));
    }
    ASSERT_TRUE(file.Close());
  }
  struct Case {
    const char* name;
    const char* fast;
  };
  const Case cases[] = {{"same picture format", "msmpeg4:fourcc=DIV3:quality=8"},
                        {"another FourCC of the same decoder", "msmpeg4:fourcc=MP43:quality=8"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host.Clear();
    options.fast = Parsed(c.fast);
    CompressAndClose(original);
    EXPECT_TRUE(job.GetOutcome().done) << job.GetOutcome().failure;
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].rfind(original + ": frames 3 and 7 could not be decoded", 0), 0u)
        << host.messages[0];
    EXPECT_EQ(job.GetOutcome().warnings, host.messages);

    for (const std::string& movie : {low, fast}) {
      SCOPED_TRACE(movie);
      std::string decoded =
          test::Run("ffmpeg -nostdin -v error -i " + Quote(movie) + " -f rawvideo -pix_fmt bgr24 -")
              .output;
      const size_t frameBytes = 64 * 48 * 3;
      ASSERT_EQ(decoded.size(), 10 * frameBytes);
      auto difference = [&](int a, int b) {
        double sum = 0;
        for (size_t i = 0; i < frameBytes; ++i) {
          sum += std::abs(int(uint8_t(decoded[size_t(a) * frameBytes + i])) -
                          int(uint8_t(decoded[size_t(b) * frameBytes + i])));
        }
        return sum / double(frameBytes);
      };
      EXPECT_LT(difference(3, 2), 2.0) << "frame 3 repeats frame 2";
      EXPECT_LT(difference(7, 6), 2.0) << "frame 7 repeats frame 6";
      EXPECT_GT(difference(2, 1), 10.0) << "the other frames move";
    }
  }
}

// A codec that refuses stops the pass before any frame: one message naming
// it, a failed outcome, and neither movie left on disk.
TEST_F(CompressionPassTest, RefusedCodecStopsWithItsName) {
  struct Case {
    const char* name;
    CompressionOptions options;
    const char* named;
  };
  CompressionOptions unknownCodec;
  unknownCodec.encoder = "nosuchcodec";
  CompressionOptions unknownSetting = Parsed("msmpeg4:fourcc=DIV3");
  unknownSetting.settings.push_back({"nosuchsetting", "1"});
  const Case cases[] = {
      {"unknown codec", unknownCodec, "nosuchcodec"},
      {"unknown setting", unknownSetting, "msmpeg4"},
  };
  std::string original = MakeOriginal("25", true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host.Clear();
    options.fast = c.options;
    CompressAndClose(original);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_NE(host.messages[0].find(c.named), std::string::npos) << host.messages[0];
    EXPECT_FALSE(job.GetOutcome().done);
    EXPECT_EQ(job.GetOutcome().failure, host.messages[0]);
    EXPECT_FALSE(host.ShowedStatus("Writing Sucessfull!"));
    EXPECT_EQ(host.Last("status"), "Writing failed!");
    EXPECT_FALSE(FileExists(low));
    EXPECT_FALSE(FileExists(fast));
    ExpectTheRunEndedAsModeFour();
  }
}

// Compressing in chunks on several threads, against compressing in one piece
// on one thread: a ten-second original at 25 frames per second and three
// threads make chunks of 100, 100 and 50 frames.
class ChunkedPassTest : public CompressionPassTest {
 protected:
  static constexpr int kChunkFrames = 100;

  // Mode 4 on the worker thread, as the window runs it; `onStatus` sees each
  // status text on the worker.
  void CompressOnWorker(const std::string& original, int threads) {
    job.threadCount = threads;
    job.pauseGate = &worker.GetPauseGate();
    worker.SetJob(&job);
    worker.Start();
    job.OpenSources("", "", original);
    CAVIStream* video = job.originalFile.GetStream(job.originalFile.GetFirstVideo());
    ASSERT_NE(video, nullptr);
    job.SetupCompressedOutput(low, video->GetRate(), false);
    job.SetupCompressedOutput(fast, video->GetRate(), true);
    job.SetMode(kModeCompressAndClose);
    host.onStatus = [this](const std::string& text) {
      // The most seen at once: under load a thread may start after the
      // first frames are shown.
      if (text.rfind("Creating Frame", 0) == 0)
        helpersSeen = std::max(helpersSeen.load(), int(worker.HelperThreadIds().size()));
      if (onStatus) onStatus(text);
    };
    worker.Signal();
    host.WaitForWaitDialogEnd();
    worker.WaitUntilIdle();
    host.onStatus = nullptr;
  }

  // Both movies of a run, byte for byte.
  std::pair<std::vector<uint8_t>, std::vector<uint8_t>> Movies() {
    return {test::ReadFileBytes(low), test::ReadFileBytes(fast)};
  }

  CWinBaseThread worker;
  std::atomic<int> helpersSeen{-1};
  std::function<void(const std::string&)> onStatus;
};

// At a fixed quantiser the chunks give the samples of one piece, so the movies
// are the same files; every chunk starts on a key frame of both; the pass
// shows the same texts. Encoders that share their pictures, encoders with
// pictures of their own, lossless ones.
TEST_F(ChunkedPassTest, ChunksGiveTheMoviesOfOnePiece) {
  struct Case {
    const char* name;
    const char* low;
    const char* fast;
  };
  const Case cases[] = {
      {"DIV3 both", "msmpeg4:fourcc=DIV3:quality=4", "msmpeg4:fourcc=DIV3:quality=8"},
      {"MPEG-4 as XVID and as DX50", "mpeg4:fourcc=XVID:quality=4", "mpeg4:fourcc=DX50:quality=9"},
      {"lossless", "huffyuv", "huffyuv:pred=plane"},
  };
  std::string original = MakeOriginal("25", true, 10);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    options.low = Parsed(c.low);
    options.fast = Parsed(c.fast);
    host.Clear();
    job.threadCount = 1;
    CompressAndClose(original);
    ASSERT_TRUE(job.GetOutcome().done) << job.GetOutcome().failure;
    auto onePiece = Movies();
    std::vector<std::string> texts = host.events;

    host.Clear();
    job.threadCount = 3;
    CompressAndClose(original);
    ASSERT_TRUE(job.GetOutcome().done) << job.GetOutcome().failure;
    EXPECT_TRUE(Movies() == onePiece) << "the same files";
    EXPECT_EQ(host.events, texts);
    for (const std::string& movie : {low, fast}) {
      std::vector<test::ProbePacket> packets = ProbePackets(movie, 0);
      ASSERT_EQ(packets.size(), 250u);
      for (size_t start = 0; start < packets.size(); start += kChunkFrames)
        EXPECT_TRUE(packets[start].key) << movie << " frame " << start;
      EXPECT_EQ(test::DecodeErrors(movie), "");
    }
  }
}

// The chunks are encoded on threads of their own, each taking the worker's
// priority; one piece compresses LOW and FAST on a thread each.
TEST_F(ChunkedPassTest, EachChunkThreadJoinsTheWorker) {
  // Six chunks for three threads: all three are at work before the first ends.
  std::string original = MakeOriginal("25", true, 30);
  CompressOnWorker(original, 3);
  EXPECT_TRUE(job.GetOutcome().done) << job.GetOutcome().failure;
  EXPECT_EQ(helpersSeen.load(), 3);
  EXPECT_TRUE(worker.HelperThreadIds().empty());
  worker.Stop();
}

// With a bitrate, each chunk's rate control aims at the same bitrate: the
// movie decodes, keeps its frames and key frames, and its size is near that
// of one piece. Chunks are then 20 seconds long, so the original is 44.
TEST_F(ChunkedPassTest, ABitrateIsKeptInEveryChunk) {
  options.low = Parsed("msmpeg4:fourcc=DIV3:bitrate=200");
  std::string original = MakeOriginal("25", false, 44);
  job.threadCount = 1;
  CompressAndClose(original);
  ASSERT_TRUE(job.GetOutcome().done) << job.GetOutcome().failure;
  int64_t onePiece = 0;
  for (const test::ProbePacket& p : ProbePackets(low, 0)) onePiece += p.size;
  job.threadCount = 4;
  CompressAndClose(original);
  ASSERT_TRUE(job.GetOutcome().done) << job.GetOutcome().failure;
  std::vector<test::ProbePacket> packets = ProbePackets(low, 0);
  ASSERT_EQ(packets.size(), 1100u);
  int64_t chunked = 0;
  for (size_t i = 0; i < packets.size(); ++i) {
    chunked += packets[i].size;
    EXPECT_EQ(packets[i].key, i % 25 == 0) << i;
  }
  EXPECT_EQ(test::DecodeErrors(low), "");
  EXPECT_NEAR(double(chunked) / double(onePiece), 1.0, 0.1) << chunked << " against " << onePiece;
}

// An abort in the middle of the chunks leaves what it leaves in one piece:
// neither movie, the old file as it was, no temporary file.
TEST_F(ChunkedPassTest, AnAbortInTheMiddleLeavesNoMovie) {
  std::string original = MakeOriginal("25", true, 10);
  test::WriteFileBytes(low, {'o', 'l', 'd'});
  onStatus = [this](const std::string& text) {
    if (text.rfind("Creating Frame 150 ", 0) == 0) job.abort = true;
  };
  CompressOnWorker(original, 3);
  worker.Stop();
  EXPECT_EQ(host.Last("status"), "Writing aborted!");
  EXPECT_FALSE(host.ShowedStatus("Creating Frame 151 of 250 ... (Low and Fast)"));
  EXPECT_FALSE(job.GetOutcome().done);
  EXPECT_TRUE(host.messages.empty());
  EXPECT_EQ(test::ReadFileBytes(low), std::vector<uint8_t>({'o', 'l', 'd'}));
  EXPECT_FALSE(FileExists(fast));
  EXPECT_EQ(test::Run("ls -A " + Quote(dir.path())).output, "low.avi\noriginal.avi\n");
}

// A disk that fills up ends the pass as it does in one piece: "Writing
// failed!", one message, neither movie. The child process reports by bits of
// its exit status.
TEST_F(ChunkedPassTest, AFullDiskEndsThePassAsFailed) {
  if (test::kThreadSanitizer) GTEST_SKIP() << "the child's threads start after a fork";
  std::string original = MakeOriginal("25", true, 10);
  job.threadCount = 3;
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{256 * 1024, 256 * 1024};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(100);
    CompressAndClose(original);
    int bits = 0;
    if (host.Last("status") == "Writing failed!") bits |= 1;
    if (!job.GetOutcome().done) bits |= 2;
    if (host.messages.size() == 1) bits |= 4;
    if (!FileExists(low) && !FileExists(fast)) bits |= 8;
    if (host.ShowedStatus("Creating Frame 100 of 250 ... (Low and Fast)")) bits |= 16;
    _exit(bits);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 31)
      << "1 failure status, 2 failed outcome, 4 one message, 8 no movie, 16 past a chunk";
}

// Processor time a thread of this process has used, in clock ticks.
long CpuTicks(int threadId) {
  std::ifstream in("/proc/self/task/" + std::to_string(threadId) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  long ticks = 0;
  for (int i = 3; fields >> field && i <= 15; ++i)
    if (i == 14 || i == 15) ticks += std::stol(field);
  return ticks;
}

// Pause holds every thread of the pass before its next frame: paused as the
// pass begins, each thread that encodes chunks holds before its first frame,
// and none of them uses the processor until the pass is resumed, which then
// makes the movies it makes unpaused. In one piece (an encoder that cannot
// start afresh at a key frame), the thread that decodes holds, and the
// compressing threads have nothing to compress.
TEST_F(ChunkedPassTest, PauseHoldsEveryThread) {
  struct Case {
    const char* name;
    const char* low;
    const char* fast;
    int holding;
  };
  std::vector<Case> cases = {
      {"chunks", "msmpeg4:fourcc=DIV3:quality=4", "msmpeg4:fourcc=DIV3:quality=8", 3}};
  if (EncoderInstalled("libxvid")) {
    cases.push_back({"one piece", "libxvid:quality=4", "libxvid:quality=8", 1});
  }
  std::string original = MakeOriginal("25", true, 30);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    options.low = Parsed(c.low);
    options.fast = Parsed(c.fast);
    host.Clear();
    job.threadCount = 1;
    CompressAndClose(original);
    ASSERT_TRUE(job.GetOutcome().done) << job.GetOutcome().failure;
    auto unpaused = Movies();

    host.Clear();
    bool paused = false;
    host.onEvent = [&](const std::string& event) {
      if (paused || event != "percent:0 %") return;
      paused = true;
      worker.ApplyPriorityItem("Pause");
    };
    std::thread run([&] { CompressOnWorker(original, 3); });
    bool held = worker.GetPauseGate().WaitUntilHolding(c.holding, std::chrono::seconds(20));
    EXPECT_TRUE(held);
    std::vector<int> threads = worker.HelperThreadIds();
    threads.push_back(worker.KernelThreadId());
    std::vector<long> before;
    for (int id : threads) before.push_back(CpuTicks(id));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::vector<long> after;
    for (int id : threads) after.push_back(CpuTicks(id));
    EXPECT_EQ(after, before);
    EXPECT_FALSE(host.ShowedStatus("Creating Frame 0 of 750 ... (Low and Fast)"));
    worker.ApplyPriorityItem("Normal");
    run.join();
    host.onEvent = nullptr;
    EXPECT_TRUE(job.GetOutcome().done) << job.GetOutcome().failure;
    EXPECT_TRUE(Movies() == unpaused);
  }
  worker.Stop();
}

}  // namespace
}  // namespace zembrel
