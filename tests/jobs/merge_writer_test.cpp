// Mode 6 over real files: the sources' frames and audio joined in order, the
// silence after short audio and its carry, the warnings, and the progress.
// Outputs are read back with ffprobe and ffmpeg.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "avi/byte_io.h"
#include "avi/fourcc.h"
#include "jobs/creation_job.h"
#include "support/recording_host_support.h"
#include "support/test_support.h"

namespace zembrel {
namespace {

using test::Ffmpeg;
using test::ProbePackets;
using test::Quote;
using test::TempDir;

struct Clip {
  int frames = 100;
  int fps = 25;
  int gop = 12;
  std::string size = "64x48";
  int audioSamples = 32000;  // mono 16-bit; 0: no audio stream
  int sampleRate = 8000;
  std::string audioCodec = "pcm_s16le";
  std::string videoCodec = "msmpeg4 -vtag DIV3";
};

// 16-bit samples with no zero byte, so that silence stands out.
std::string Tone(int samples, int seed) {
  std::string bytes;
  for (int i = 0; i < samples; ++i) {
    unsigned v = (0x1234u + unsigned(i * 7 + seed * 131)) | 0x0101u;
    bytes.push_back(char(v & 0xFF));
    bytes.push_back(char((v >> 8) & 0xFF));
  }
  return bytes;
}

// Compares long byte strings, saying where they part rather than printing them.
::testing::AssertionResult SameBytes(const std::string& got, const std::string& want) {
  if (got == want) return ::testing::AssertionSuccess();
  size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  return ::testing::AssertionFailure()
         << got.size() << " bytes, " << want.size() << " expected; they differ from byte " << at;
}

std::string DecodedPcm(const std::string& path) {
  return test::Run("ffmpeg -nostdin -v error -i " + Quote(path) + " -map 0:a -f s16le -").output;
}

class MergeWriterTest : public ::testing::Test {
 protected:
  MergeWriterTest() { job.host = &host; }

  // A DIV3 clip and its audio, whose PCM is Tone(audioSamples, seed).
  std::string MakeClip(const std::string& name, const Clip& c, int seed = 0) {
    std::string path = dir.File(name);
    // A video of its own length: an output frame limit would cut the audio too.
    std::string args = "-f lavfi -i testsrc2=size=" + c.size + ":rate=" + std::to_string(c.fps) +
                       ",trim=end_frame=" + std::to_string(c.frames);
    if (c.audioSamples > 0) {
      std::string raw = dir.File(name + ".raw");
      std::string tone = Tone(c.audioSamples, seed);
      test::WriteFileBytes(raw, std::vector<uint8_t>(tone.begin(), tone.end()));
      args += " -f s16le -ar " + std::to_string(c.sampleRate) + " -ac 1 -i " + Quote(raw);
    }
    args += " -c:v " + c.videoCodec + " -g " + std::to_string(c.gop);
    if (c.audioSamples > 0) args += " -c:a " + c.audioCodec;
    Ffmpeg(args + " " + Quote(path));
    return path;
  }

  // What the merge command does, in its order, then the run.
  void Merge(const std::vector<std::string>& sources, bool pad = true) {
    job.SetMode(kModeMerge);
    job.ClearMergeSources();
    job.padAudio = pad;
    for (const std::string& source : sources) job.AddMergeSource(source);
    job.CreateMergeOutput(output);
    job.Execute();
  }

  void ExpectSucceeded() {
    EXPECT_TRUE(job.GetOutcome().done) << job.GetOutcome().failure;
    EXPECT_EQ(host.Last("status"), "Writing Sucessfull!");
    EXPECT_EQ(host.Last("position"), "10000");
    EXPECT_EQ(host.Last("percent"), "100 %");
    EXPECT_EQ(host.endBusyCalls, 1);
    EXPECT_TRUE(job.reenable);
    EXPECT_TRUE(host.shown.empty()) << host.shown.front();
  }

  // The progress position shown last before the audio pass began.
  int PositionAfterVideoPass() const {
    std::string last;
    for (const std::string& e : host.events) {
      if (e.rfind("status:Writing Audio", 0) == 0) break;
      if (e.rfind("position:", 0) == 0) last = e.substr(9);
    }
    return std::stoi(last);
  }

  TempDir dir;
  test::RecordingHost host;
  CCreationJob job;
  std::string output = dir.File("merged.avi");
};

TEST_F(MergeWriterTest, JoinsFramesInFileOrderWithTheirKeyMarks) {
  Clip a;
  Clip b;
  b.frames = 200;
  b.gop = 30;
  b.audioSamples = 64000;
  std::string first = MakeClip("a.avi", a, 1);
  std::string second = MakeClip("b.avi", b, 2);
  Merge({first, second});
  ExpectSucceeded();
  EXPECT_TRUE(host.messages.empty());

  std::vector<test::ProbePacket> want = ProbePackets(first, 0);
  std::vector<test::ProbePacket> more = ProbePackets(second, 0);
  want.insert(want.end(), more.begin(), more.end());
  std::vector<test::ProbePacket> got = ProbePackets(output, 0);
  ASSERT_EQ(got.size(), 300u);
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].size, want[i].size) << "frame " << i;
    EXPECT_EQ(got[i].key, want[i].key) << "frame " << i;
  }
  EXPECT_TRUE(SameBytes(DecodedPcm(output), Tone(32000, 1) + Tone(64000, 2)));
  EXPECT_EQ(test::DecodeErrors(output), "");

  EXPECT_TRUE(host.ShowedStatus("Writing Video ... (Reading " + second + ")"));
  EXPECT_TRUE(host.ShowedStatus("Writing Audio ... (Reading " + first + ")"));
  int grand = 300 + 32000 + 64000;
  EXPECT_EQ(PositionAfterVideoPass(), int(300 * (10000.0 / grand)));
}

// The first clip's audio against its 4000 ms of video, followed by a clip
// whose audio matches its video: where silence goes, and when the warning comes.
TEST_F(MergeWriterTest, ShortAudioIsPaddedRightAfterItself) {
  struct Case {
    const char* name;
    int firstAudioSamples;
    bool pad;
    int silenceSamples;
    bool warned;
  };
  const Case cases[] = {
      {"10 ms short", 31920, true, 80, false},
      {"as long as the video", 32000, true, 0, false},
      {"10 ms longer", 32080, true, 0, true},
      {"short, padding off", 31920, false, 0, false},
      {"longer, padding off", 32080, false, 0, false},
  };
  Clip second;
  std::string secondPath = MakeClip("second.avi", second, 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host.Clear();
    Clip first;
    first.audioSamples = c.firstAudioSamples;
    Merge({MakeClip("first.avi", first, 1), secondPath}, c.pad);
    ExpectSucceeded();

    std::string want = Tone(c.firstAudioSamples, 1) +
                       std::string(2 * size_t(c.silenceSamples), '\0') + Tone(32000, 2);
    EXPECT_TRUE(SameBytes(DecodedPcm(output), want))
        << "silence of " << c.silenceSamples << " samples after the first clip";
    std::vector<std::string> warnings(c.warned ? 1 : 0,
                                      "Synchronization Warning: Audio Stream is longer than the "
                                      "Video Stream.\r\n\r\nSolution: Not supported yet.");
    EXPECT_EQ(host.messages, warnings);
  }
}

// 31 frames at 30 fps last 1033 ms, 516 samples at 500 Hz 1032 ms: a gap of
// 1 ms, less than a sample of 2 ms. The second such clip owes 2 ms: one sample.
TEST_F(MergeWriterTest, GapShorterThanASampleIsCarriedToTheNextFile) {
  Clip clip;
  clip.frames = 31;
  clip.fps = 30;
  clip.sampleRate = 500;
  clip.audioSamples = 516;
  Merge({MakeClip("a.avi", clip, 1), MakeClip("b.avi", clip, 2)});
  ExpectSucceeded();
  EXPECT_TRUE(SameBytes(DecodedPcm(output), Tone(516, 1) + Tone(516, 2) + std::string(2, '\0')));
}

TEST_F(MergeWriterTest, SourceWithoutAudioGetsSilenceForItsVideo) {
  Clip silent;
  silent.audioSamples = 0;
  Clip sound;
  std::string withAudio = MakeClip("sound.avi", sound, 3);
  std::string without = MakeClip("silent.avi", silent);
  // The first file with audio gives the format, wherever it is.
  struct Case {
    std::vector<std::string> sources;
    std::string pcm;
  };
  const Case cases[] = {
      {{withAudio, without, withAudio}, Tone(32000, 3) + std::string(64000, '\0') + Tone(32000, 3)},
      {{without, withAudio}, std::string(64000, '\0') + Tone(32000, 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sources.front());
    host.Clear();
    Merge(c.sources);
    ExpectSucceeded();
    EXPECT_EQ(host.messages,
              std::vector<std::string>{without + ": it has no audio; the merged file has "
                                                 "4000 ms of silence in its place."});
    EXPECT_EQ(ProbePackets(output, 0).size(), 100 * c.sources.size());
    EXPECT_TRUE(SameBytes(DecodedPcm(output), c.pcm));
    EXPECT_EQ(test::ProbeStreamField(output, 1, "sample_rate"), "8000");
  }
}

// Zero bytes inside MP3 would be noise, not silence.
TEST_F(MergeWriterTest, CompressedAudioIsNotPaddedButTheUserIsTold) {
  Clip mp3;
  mp3.sampleRate = 22050;
  mp3.audioSamples = 3 * 22050;
  mp3.audioCodec = "libmp3lame";
  std::string source = MakeClip("mp3.avi", mp3, 1);
  Merge({source});
  ExpectSucceeded();
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0].rfind(source + ": its audio (format 0x0055", 0), 0u)
      << host.messages[0];
  EXPECT_NE(host.messages[0].find("is not PCM and cannot be padded"), std::string::npos);
  std::vector<test::ProbePacket> want = ProbePackets(source, 1);
  std::vector<test::ProbePacket> got = ProbePackets(output, 1);
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i].size, want[i].size) << i;
  EXPECT_EQ(test::DecodeErrors(output), "");
}

TEST_F(MergeWriterTest, SourceOfAnotherFormatIsCopiedAndTheUserIsToldOnce) {
  Clip first;
  Clip other;
  other.sampleRate = 11025;
  other.videoCodec = "msmpeg4 -vtag MP43";  // another code of one decoder
  std::string a = MakeClip("a.avi", first);
  std::string b = MakeClip("b.avi", other);
  Merge({a, b, a});
  ExpectSucceeded();
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0],
            b + ": video format MP43 24 bits differs from the first file's DIV3 24 bits, audio "
                "11025 Hz 1 ch 16 bit (format 0x0001) differs from the first file's 8000 Hz 1 ch "
                "16 bit (format 0x0001); the merged file may not play.");
  EXPECT_EQ(ProbePackets(output, 0).size(), 300u);
}

// One decoder reads a code whatever its case: nothing to tell.
TEST_F(MergeWriterTest, CodesThatDifferOnlyInCaseAreOne) {
  Clip lower;
  lower.videoCodec = "msmpeg4 -vtag div3";
  Merge({MakeClip("upper.avi", Clip()), MakeClip("lower.avi", lower)});
  ExpectSucceeded();
  EXPECT_TRUE(host.messages.empty()) << host.messages.front();
  EXPECT_EQ(test::DecodeErrors(output), "");
}

// Pictures that change size or decoder part way cannot be played: refused
// before anything is written, naming the file and what differs; an old file
// of the output's name stays as it was.
TEST_F(MergeWriterTest, UnplayableMergesAreRefusedBeforeAnythingIsWritten) {
  struct Case {
    const char* what;
    Clip other;
    std::string differs;
  };
  Clip small;
  small.size = "32x24";
  Clip xvid;
  xvid.videoCodec = "mpeg4 -vtag XVID";
  Clip both = small;
  both.videoCodec = "mjpeg -pix_fmt yuvj420p";
  const Case cases[] = {
      {"frame size", small, "frame size 32x24 differs from the first file's 64x48"},
      {"decoder", xvid, "video codec XVID (mpeg4) differs from the first file's DIV3 (msmpeg4v3)"},
      {"both", both,
       "frame size 32x24 differs from the first file's 64x48, video codec MJPG (mjpeg) differs "
       "from the first file's DIV3 (msmpeg4v3)"},
  };
  std::string first = MakeClip("first.avi", Clip());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host.Clear();
    test::WriteFileBytes(output, {'o', 'l', 'd'});
    std::string other = MakeClip(std::string(c.what) + ".avi", c.other);
    Merge({first, first, other});
    EXPECT_FALSE(job.GetOutcome().done);
    EXPECT_EQ(host.messages, std::vector<std::string>{other + ": " + c.differs +
                                                      "; players cannot play such a merged file, "
                                                      "so nothing was written."});
    EXPECT_EQ(job.GetOutcome().failure, host.messages.at(0));
    EXPECT_EQ(host.Last("status"), "Writing failed!");
    EXPECT_EQ(test::ReadFileBytes(output), std::vector<uint8_t>({'o', 'l', 'd'}));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              std::ptrdiff_t(3 + (&c - cases) * 2 + 2))
        << "nothing beside the output";
  }
}

TEST_F(MergeWriterTest, PicturesStoredTheOtherWayUpAreNamed) {
  std::string first = MakeClip("bottom_up.avi", Clip());
  std::vector<uint8_t> bytes = test::ReadFileBytes(first);
  auto strf = std::search(bytes.begin(), bytes.end(), "strf", "strf" + 4);
  ASSERT_NE(strf, bytes.end());
  size_t height = size_t(strf - bytes.begin()) + 16;
  ASSERT_EQ(bytes[height], 48);
  bytes[height] = uint8_t(-48);
  bytes[height + 1] = bytes[height + 2] = bytes[height + 3] = 0xFF;
  std::string second = dir.File("top_down.avi");
  test::WriteFileBytes(second, bytes);
  Merge({first, second, first});
  ExpectSucceeded();
  EXPECT_EQ(host.messages,
            std::vector<std::string>{second +
                                     ": pictures stored top-down, the first file's bottom-up; they "
                                     "show upside down in the merged file."});
}

// No file that opens is nothing to merge: a failure, no file written, and
// an old file of the output's name as it was.
TEST_F(MergeWriterTest, NothingToMergeFailsAndWritesNoFile) {
  test::WriteFileBytes(output, {'o', 'l', 'd'});
  Merge({dir.File("missing.avi")});
  ASSERT_EQ(host.shown.size(), 1u);
  EXPECT_EQ(host.shown[0].rfind("Failed to open AVI File: " + dir.File("missing.avi"), 0), 0u);
  host.shown.clear();
  EXPECT_TRUE(job.mergeSources.empty());
  EXPECT_FALSE(job.GetOutcome().done);
  EXPECT_EQ(host.messages, std::vector<std::string>{"None of the files to merge could be opened; "
                                                    "nothing was written."});
  EXPECT_EQ(host.Last("status"), "Writing failed!");
  EXPECT_FALSE(host.ShowedStatus("Writing Sucessfull!"));
  EXPECT_EQ(host.endBusyCalls, 1);
  EXPECT_EQ(test::ReadFileBytes(output), std::vector<uint8_t>({'o', 'l', 'd'}));
}

TEST_F(MergeWriterTest, OutputThatCannotBeCreatedFailsTheRun) {
  output = dir.File("no/such/folder/merged.avi");
  Merge({MakeClip("a.avi", Clip())});
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0].rfind("Error! Can\xB4t create new file!\r\n\r\n", 0), 0u)
      << "the text, then why: " << host.messages[0];
  EXPECT_NE(host.messages[0].find("No such file or directory"), std::string::npos);
  EXPECT_FALSE(job.GetOutcome().done);
  EXPECT_EQ(host.Last("status"), "Writing failed!");
  EXPECT_FALSE(host.ShowedStatus("Writing Sucessfull!"));
  EXPECT_EQ(host.endBusyCalls, 1);
  EXPECT_FALSE(job.mergeSources.front()->IsOpen()) << "the run closes its sources";
}

// PCM whose stream header has no sample size: every stored chunk counts as
// one sample, whether the header's rate counts chunks (40 ms each here) or,
// wrongly, single samples. Its playing time is in its bytes: 95 chunks of
// 640 bytes are 3800 ms against 4000 ms of video, so 200 ms of silence
// follow, in one chunk; the chunks are pasted as stored, never split into
// samples.
TEST_F(MergeWriterTest, AudioWithoutSampleSizeKeepsItsChunks) {
  constexpr int kChunks = 95;
  constexpr int kChunkBytes = 640;
  Clip video;
  video.audioSamples = 0;
  std::string frames = MakeClip("frames.avi", video);
  struct Case {
    const char* name;
    uint32_t scale;
  };
  const Case cases[] = {{"rate counts chunks", 320}, {"rate counts samples", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host.Clear();
    std::vector<std::string> sources;
    for (int seed : {1, 2}) {
      std::string path = dir.File("vbr" + std::to_string(seed) + ".avi");
      CAVIFile source;
      ASSERT_TRUE(source.Open(frames));
      CAVIFile file;
      ASSERT_TRUE(file.Create(path));
      int v = file.AddStream(source.CreateStreamCopy(file, source.GetFirstVideo()));
      file.PasteInto(source.GetStream(source.GetFirstVideo()), v, 0, 100);
      AviStreamInfo info;
      info.fccType = MakeFourCC("auds");
      info.scale = c.scale;
      info.rate = 8000;
      CAVIStream* audio = file.GetStream(file.AddStream([&] {
        auto stream = std::make_unique<CAVIStream>();
        EXPECT_TRUE(stream->CreateInFile(file, info));
        return stream;
      }()));
      std::vector<uint8_t> wave;  // 16-bit mono PCM at 8000 Hz
      ByteWriter w(wave);
      w.U16(kWaveFormatPcm);
      w.U16(1);
      w.U32(8000);
      w.U32(16000);
      w.U16(2);
      w.U16(16);
      w.U16(0);
      ASSERT_TRUE(audio->SetFormat(wave));
      std::string tone = Tone(kChunks * kChunkBytes / 2, seed);
      for (int i = 0; i < kChunks; ++i) {
        ASSERT_TRUE(audio->Write(
            std::span(reinterpret_cast<const uint8_t*>(tone.data()) + i * kChunkBytes, kChunkBytes),
            0x10));
      }
      ASSERT_TRUE(file.Close());
      sources.push_back(path);
    }
    Merge(sources);
    ExpectSucceeded();
    std::string silence(3200, '\0');
    EXPECT_TRUE(SameBytes(DecodedPcm(output), Tone(kChunks * kChunkBytes / 2, 1) + silence +
                                                  Tone(kChunks * kChunkBytes / 2, 2) + silence));
    EXPECT_EQ(ProbePackets(output, 1).size(), size_t(2 * kChunks + 2));
    EXPECT_EQ(ProbePackets(output, 0).size(), 200u);
  }
}

}  // namespace
}  // namespace zembrel
