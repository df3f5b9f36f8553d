// Mode 8, the ladder compression, over real files: rungs of one codec from an
// uncompressed original with a hard cut. Rungs are read back with our reader
// for their key flags and spliced interval by interval with our writer; ffmpeg
// decodes the splice and its frames are compared with each rung's own.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "avi/file_io.h"
#include "avi/reader.h"
#include "avi/writer.h"
#include "jobs/creation_job.h"
#include "jobs/default_names.h"
#include "jobs/ladder_plan.h"
#include "jobs/scene_cuts.h"
#include "support/recording_host_support.h"
#include "support/test_support.h"

namespace zembrel {
namespace {

using test::Ffmpeg;
using test::Quote;
using test::TempDir;

// Has to agree with the original that the fixture builds: three seconds of the first picture at 25
// frames a second put the cut at frame 75.
constexpr int kCutFrame = 75;

TEST(LadderPlan, CutsAreLoneLargeChanges) {
  struct Case {
    // Entry i is the change from frame i - 1 to frame i, so its index is also the number of the
    // frame that starts the new scene. Entry 0 has no frame before it and is 0.
    std::vector<double> differences;
    std::vector<int> cuts;
  };
  // A cut must stand out from its neighbours as well as be large: 40 beside 25 is motion, while 50
  // beside 14 and 16 is a cut. In the flash, 60 and 58 stand side by side, so neither is alone.
  const std::vector<Case> cases = {
      {{0, 2, 3, 45, 2, 3}, {3}},     // a cut between quiet frames
      {{0, 2, 3, 19, 2, 3}, {}},      // below the floor
      {{0, 20, 25, 40, 22, 21}, {}},  // steady fast motion
      {{0, 2, 60, 58, 2, 2}, {}},     // a one-frame flash
      {{0, 15, 14, 50, 16}, {3}},     // a cut within motion
      {{0, 2, 2, 2, 2, 90}, {5}},     // on the last frame
      {{0, 80, 2, 2}, {1}},           // on the second frame
  };
  for (const Case& c : cases) EXPECT_EQ(SceneCuts(c.differences), c.cuts);
}

TEST(LadderPlan, KeyFramesAtCutsAndOtherwiseAtMostTheDistanceApart) {
  struct Case {
    int frames;
    std::vector<int> cuts;
    int distance;
    std::vector<int> keys;
  };
  // A cut restarts the distance: with a cut at 15, the keys go 0, 10, 15 and then 25, not 20. Keys
  // stay below the frame count, so 30 frames end with key 20 and 31 frames with key 30. A cut at
  // frame 0 does not give that key twice.
  const std::vector<Case> cases = {
      {1, {}, 10, {0}},
      {30, {}, 10, {0, 10, 20}},
      {31, {}, 10, {0, 10, 20, 30}},
      {40, {15}, 10, {0, 10, 15, 25, 35}},
      {40, {5, 6, 30}, 10, {0, 5, 6, 16, 26, 30}},
      {20, {0, 19}, 100, {0, 19}},
  };
  for (const Case& c : cases) EXPECT_EQ(PlanKeyFrames(c.frames, c.cuts, c.distance), c.keys);
  // Chunks begin at key frames at least 20 frames apart: after 0, keys 10 and 15 are too near and
  // 25 is taken; from there 35 and 36 are too near, and 60 is next.
  EXPECT_EQ(PlanChunkStarts(std::vector<int>{0, 10, 15, 25, 35, 36, 60}, 20),
            (std::vector<int>{0, 25, 60}));
  EXPECT_EQ(KeyDistanceFrames(10, 25), 250);
  // 0.001 s at 25 frames a second is 0.025 of a frame; the distance is never less than one frame.
  EXPECT_EQ(KeyDistanceFrames(0.001, 25), 1);
}

// Cells of 16x16 pixels, bottom-up rows padded to 4 bytes; a partial cell at
// the edge is a cell of its own.
TEST(LadderPlan, CellLumaIsTheMeanOfEachCell) {
  BitmapInfoHeader header;
  header.width = 20;
  header.height = 16;
  header.bitCount = 24;
  // A row of 20 pixels at 3 bytes each is 60 bytes, already a multiple of 4, so there is no
  // padding. The 20 pixels make one cell 16 wide and one 4 wide.
  std::vector<uint8_t> grey(60 * 16, 100), brighter(60 * 16, 140);
  // Byte 48 is pixel 16, and 12 bytes are the 4 pixels of the narrow cell, so only that cell is
  // raised to 200.
  for (int y = 0; y < 16; ++y) std::fill_n(brighter.begin() + y * 60 + 48, 12, uint8_t(200));
  std::vector<uint8_t> a = CellLuma(grey, header), b = CellLuma(brighter, header);
  EXPECT_EQ(a, (std::vector<uint8_t>{100, 100}));
  EXPECT_EQ(b, (std::vector<uint8_t>{140, 200}));
  // The cells differ by 40 and 100, and their plain mean is 70. The narrow cell counts as much as
  // the full one; weighted by width, the result would be 52.
  EXPECT_DOUBLE_EQ(CellDifference(a, b), 70);
  // Pictures with different numbers of cells can't be compared and count as unchanged, so they
  // give no cut.
  EXPECT_EQ(CellDifference(a, std::vector<uint8_t>{1}), 0);
  EXPECT_TRUE(CellLuma(std::vector<uint8_t>(10), header).empty());  // too short
}

// Our reader's key frames of a movie's first video stream.
std::vector<int> KeyFramesOf(const std::string& path) {
  auto reader = AviReader::Open(path);
  EXPECT_TRUE(reader) << path;
  std::vector<int> keys;
  // A file that does not open has already failed the expectation; the empty list lets the calling
  // test go on to its own comparison.
  if (!reader) return keys;
  const AviStreamIndex& index = (*reader)->Stream(0).index;
  for (size_t i = 0; i < index.ChunkCount(); ++i) {
    // The chunk's number is taken as the frame number, which holds while each chunk carries one
    // frame.
    if (index.Chunk(i).key) keys.push_back(int(i));
  }
  return keys;
}

// A movie of intervals [keys[i], keys[i + 1]) taken from rung rungOf[i], with
// the first rung's stream headers: what a final of the rungs holds.
void Splice(const std::vector<std::string>& rungs, const std::vector<int>& keys,
            const std::vector<size_t>& rungOf, const std::string& out) {
  std::vector<std::shared_ptr<AviReader>> readers;
  for (const std::string& rung : rungs) readers.push_back(*AviReader::Open(rung));
  auto writer = std::move(*AviWriter::Create(out));
  // The output has a single stream format, the first rung's. Frames of the other rungs decode
  // under it only if the rungs share their codec settings, which is part of what the splice tests.
  const AviStreamData& video = readers[0]->Stream(0);
  int stream = writer->AddStream(video.info);
  ASSERT_TRUE(writer->SetFormat(stream, video.format));
  int64_t frames = int64_t(video.index.ChunkCount());
  for (size_t i = 0; i < keys.size(); ++i) {
    const AviReader& from = *readers[rungOf[i] % readers.size()];
    // An interval ends where the next key frame begins; the last one runs to the end of the first
    // rung's video.
    int64_t end = i + 1 < keys.size() ? keys[i + 1] : frames;
    for (int64_t f = keys[i]; f < end; ++f) {
      int64_t bytes = 0, samples = 0;
      // The first call passes no buffer and only learns the size of the frame; the second reads it
      // into a buffer of exactly that size.
      ASSERT_TRUE(from.ReadSamples(0, f, 1, nullptr, 0, &bytes, &samples));
      std::vector<uint8_t> data(static_cast<size_t>(bytes));
      ASSERT_TRUE(from.ReadSamples(0, f, 1, data.data(), data.size(), &bytes, &samples));
      // The key flag comes from the plan, not from the rung's own index, so callers first check
      // that the two agree.
      ASSERT_TRUE(writer->AppendChunk(stream, data, f == keys[i]));
    }
  }
  ASSERT_TRUE(writer->Close());
}

// ffmpeg's MD5 of each decoded picture, in frame order.
std::vector<std::string> FrameMd5(const std::string& path) {
  std::string out = test::Run("ffmpeg -nostdin -v error -i " + Quote(path) +
                              " -map 0:v -pix_fmt yuv420p -f framemd5 -")
                        .output;
  std::vector<std::string> sums;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    // framemd5 begins with header lines marked '#'. The other lines are fields separated by commas
    // with the checksum last, so the text after the last comma is kept. Its leading space does no
    // harm, as both sides of a comparison carry it.
    if (line.empty() || line[0] == '#') continue;
    sums.push_back(line.substr(line.rfind(',') + 1));
  }
  return sums;
}

// The parameter is the codec text. The folder and the original are built once per test suite and
// shared through static pointers, while the outcome and the status texts belong to one test and
// hold its latest Compress run.
class LadderCompressionTest : public ::testing::TestWithParam<const char*> {
 protected:
  static void SetUpTestSuite() {
    dir = new TempDir;
    original = new std::string(dir->File("original.avi"));
    // Three seconds of test pattern, then three of another picture: a hard
    // cut at frame 75.
    Ffmpeg(
        "-f lavfi -i testsrc2=size=96x64:rate=25:d=3 -f lavfi -i mandelbrot=size=96x64:rate=25 "
        "-f lavfi -i sine=frequency=440:sample_rate=22050:d=6 -filter_complex "
        "\"[1:v]trim=duration=3,setpts=PTS-STARTPTS[m];[0:v][m]concat=n=2:v=1[v]\" "
        "-map \"[v]\" -map 2:a -c:v rawvideo -pix_fmt bgr24 -c:a pcm_s16le " +
        Quote(*original));
  }
  static void TearDownTestSuite() {
    delete original;
    delete dir;
  }

  // Runs mode 8 into `folder`; the rungs' names.
  std::vector<std::string> Compress(const std::string& codec, const std::vector<int>& quantizers,
                                    int threads, const std::string& folder, double keySeconds = 0.4,
                                    int keyOffset = 0) {
    CCreationJob job;
    test::RecordingHost host;
    job.host = &host;
    job.OpenSources("", "", *original);
    job.framesPerSecond = 25;
    job.threadCount = threads;
    job.ladder.codec = *ParseCompressionOptions(codec);
    job.ladder.quantizers = quantizers;
    job.ladder.keySeconds = keySeconds;
    job.ladder.keyOffset = keyOffset;
    job.ladder.rungNames = LadderRungNames(*original, quantizers, folder);
    job.SetMode(kModeCompressLadder);
    job.Execute();
    // Job and host end with this call, so what the tests check is copied out first. The names are
    // returned even when the run failed, which lets a test check that no such file was written.
    outcome = job.GetOutcome();
    statusTexts = host.Texts("status");
    return job.ladder.rungNames;
  }

  JobOutcome outcome;
  std::vector<std::string> statusTexts;
  inline static TempDir* dir = nullptr;
  inline static std::string* original = nullptr;
};

// Every 10 frames (0.4 s), and at the cut, whatever the codec.
std::vector<int> ExpectedKeys() {
  std::vector<int> keys;
  // Steps by 10 but does not step over the cut: after 70 would come 80, so 75 is taken instead and
  // the count goes on from there with 85, up to 145. That makes 16 key frames.
  for (int k = 0; k < 150; k = k < kCutFrame && k + 10 > kCutFrame ? kCutFrame : k + 10) {
    keys.push_back(k);
  }
  return keys;
}

TEST_P(LadderCompressionTest, AnyIntervalOfAnyRungAfterAnyOtherDecodesAsTheRungsOwn) {
  TempDir out;
  std::vector<std::string> rungs = Compress(GetParam(), {2, 6, 12}, 4, out.path());
  ASSERT_TRUE(outcome.done) << outcome.failure;
  std::vector<int> keys = ExpectedKeys();
  std::vector<std::vector<std::string>> own;
  for (const std::string& rung : rungs) {
    EXPECT_EQ(KeyFramesOf(rung), keys) << rung;
    EXPECT_EQ(test::DecodeErrors(rung), "") << rung;
    own.push_back(FrameMd5(rung));
    // Later checks index each rung's list by frame number, so all 150 frames have to be there.
    ASSERT_EQ(own.back().size(), 150u) << rung;
  }
  // A de Bruijn order of the three rungs: every rung follows every rung.
  const std::vector<size_t> order = {0, 0, 1, 0, 2, 1, 1, 2, 2, 0, 1, 2, 0, 2, 1, 0};
  std::vector<size_t> rungOf(keys.size());
  // The order has 16 entries and there are 16 intervals, so each entry is used once, and each of
  // the nine pairs of neighbouring rungs, a rung after itself included, occurs.
  for (size_t i = 0; i < keys.size(); ++i) rungOf[i] = order[i % order.size()];
  std::string spliced = out.File("spliced.avi");
  Splice(rungs, keys, rungOf, spliced);
  EXPECT_EQ(test::DecodeErrors(spliced), "");
  std::vector<std::string> sums = FrameMd5(spliced);
  ASSERT_EQ(sums.size(), 150u);
  for (size_t i = 0; i < keys.size(); ++i) {
    int end = i + 1 < keys.size() ? keys[i + 1] : 150;
    for (int f = keys[i]; f < end; ++f) {
      // The splice keeps the frame numbers, so frame f must decode to the same picture as frame f
      // of the rung it came from. A key frame that leaned on earlier frames would show a
      // difference right after a change of rung.
      EXPECT_EQ(sums[size_t(f)], own[rungOf[i]][size_t(f)])
          << "frame " << f << " of rung " << rungs[rungOf[i]];
    }
  }
}

TEST_P(LadderCompressionTest, RungsAreTheSameFilesOnOneThreadAndOnSeveral) {
  // Two folders, because the names follow from the original and the quantizers and would be the
  // same in one.
  TempDir one, several;
  std::vector<std::string> a = Compress(GetParam(), {3, 9}, 1, one.path(), 1);
  ASSERT_TRUE(outcome.done) << outcome.failure;
  std::vector<std::string> b = Compress(GetParam(), {3, 9}, 5, several.path(), 1);
  ASSERT_TRUE(outcome.done) << outcome.failure;
  for (size_t r = 0; r < a.size(); ++r) {
    EXPECT_TRUE(test::ReadFileBytes(a[r]) == test::ReadFileBytes(b[r])) << a[r];
  }
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, LadderCompressionTest, ::testing::Values("msmpeg4:fourcc=DIV3", "libxvid", "libx264"),
    [](const auto& info) {
      // GoogleTest allows only letters, digits and underscores in these names, so
      // "msmpeg4:fourcc=DIV3" is cut at the colon. A text without a colon is kept whole.
      return std::string(info.param).substr(0, std::string(info.param).find(':'));
    });

// A suite of its own for tests that name their codecs themselves, so that they run once and not
// once per parameter. They must not call GetParam, which has no value here.
class LadderRungsTest : public LadderCompressionTest {};

TEST_F(LadderRungsTest, EveryRungCarriesTheOriginalsAudioAndTheStatusLineFollows) {
  TempDir out;
  std::vector<std::string> rungs = Compress("msmpeg4", {4, 10}, 3, out.path());
  ASSERT_TRUE(outcome.done) << outcome.failure;
  auto shown = [&](const std::string& text) {
    return std::find(statusTexts.begin(), statusTexts.end(), text) != statusTexts.end();
  };
  EXPECT_TRUE(shown("Finding Scene Cuts: Frame 150 of 150 ..."));
  // The two passes count differently: the search for cuts ends at 150 of 150, while this text
  // numbers frames from 0 and reaches 149.
  EXPECT_TRUE(shown("Creating Frame 149 of 150 ... (2 rungs)"));
  EXPECT_EQ(statusTexts.back(), "Writing Sucessfull!");
  auto pcm = [](const std::string& path) {
    return test::Run("ffmpeg -nostdin -v error -i " + Quote(path) + " -map 0:a -f s16le -").output;
  };
  std::string audio = pcm(*original);
  // Six seconds at 22050 samples a second and 2 bytes a sample are about 264600 bytes. The check
  // keeps two empty outputs from passing as equal audio.
  ASSERT_GT(audio.size(), 200000u);
  for (const std::string& rung : rungs) EXPECT_TRUE(pcm(rung) == audio) << rung;
}

TEST_F(LadderRungsTest, CodecsAndSettingsThatCannotGiveRungsAreRefusedAndNothingIsWritten) {
  struct Case {
    const char* codec;
    double keySeconds;
    int keyOffset;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"mpeg4", 1, 0, "encoder mpeg4 cannot write a ladder: its key frames are not known"},
      {"mjpeg", 1, 0, "encoder mjpeg cannot write a ladder"},
      {"msmpeg4:quality=4", 1, 0, "the rungs' quantizers come from --quantizers"},
      {"msmpeg4:bitrate=800", 1, 0, "differ only in quantizer: leave bitrate out"},
      {"libxvid:keyint=50", 1, 0, "the ladder places the key frames itself: leave keyint out"},
      {"msmpeg4", 30, 0, "the key-frame distance of 750 frames is too long for it"},
      {"libx264", 1, 2, "encoder libx264 sets its key frames' quantizer itself"},
  };
  TempDir out;
  std::string old = out.File("original_q4.avi");
  // The old file stands under the name of the rung with quantizer 4, the first of the two. A
  // refused run must leave it as it is and must not create the second.
  test::WriteFileBytes(old, {'o', 'l', 'd'});
  for (const Case& c : cases) {
    std::vector<std::string> rungs =
        Compress(c.codec, {4, 8}, 2, out.path(), c.keySeconds, c.keyOffset);
    EXPECT_FALSE(outcome.done) << c.codec;
    EXPECT_NE(outcome.failure.find(c.message), std::string::npos) << outcome.failure;
    // The shared opening sentence has to stand at the very start of the failure text; the reason
    // checked before may come anywhere in it.
    EXPECT_EQ(outcome.failure.rfind("The ladder cannot be written: ", 0), 0u) << outcome.failure;
    EXPECT_FALSE(FileExists(rungs[1])) << c.codec;
    EXPECT_EQ(test::ReadFileBytes(old), (std::vector<uint8_t>{'o', 'l', 'd'})) << c.codec;
  }
}

// Key frames at a finer quantizer are larger, the frames after them smaller,
// and they still start a stream of their own (the rung check passed).
TEST_F(LadderRungsTest, AKeyFrameOffsetMakesTheKeyFramesFiner) {
  for (const char* codec : {"msmpeg4", "libxvid"}) {
    TempDir plain, offset;
    std::string a = Compress(codec, {8}, 2, plain.path(), 1)[0];
    ASSERT_TRUE(outcome.done) << outcome.failure;
    std::string b = Compress(codec, {8}, 2, offset.path(), 1, 3)[0];
    ASSERT_TRUE(outcome.done) << outcome.failure;
    EXPECT_EQ(KeyFramesOf(a), KeyFramesOf(b)) << codec;
    std::vector<test::ProbePacket> pa = test::ProbePackets(a, 0), pb = test::ProbePackets(b, 0);
    // The sizes of both files are looked up by the same key frame numbers below, so the packet
    // counts must match first.
    ASSERT_EQ(pa.size(), pb.size());
    for (int key : KeyFramesOf(a)) EXPECT_GT(pb[size_t(key)].size, pa[size_t(key)].size) << key;
    EXPECT_EQ(test::DecodeErrors(b), "") << codec;
  }
}

TEST_F(LadderRungsTest, AnAbortedLadderLeavesNoRungAndTheOldFiles) {
  TempDir out;
  std::string old = out.File("original_q4.avi");
  test::WriteFileBytes(old, {'o', 'l', 'd'});
  CCreationJob job;
  test::RecordingHost host;
  job.host = &host;
  job.OpenSources("", "", *original);
  job.framesPerSecond = 25;
  job.ladder.codec = *ParseCompressionOptions("msmpeg4");
  job.ladder.quantizers = {4, 8};
  job.ladder.rungNames = LadderRungNames(*original, {4, 8}, out.path());
  // Set before the run begins, so the ladder has to end without putting either rung in place: the
  // old file under the first name keeps its bytes, and the second name stays unused.
  job.abort = true;
  job.SetMode(kModeCompressLadder);
  job.Execute();
  EXPECT_FALSE(job.GetOutcome().done);
  EXPECT_EQ(test::ReadFileBytes(old), (std::vector<uint8_t>{'o', 'l', 'd'}));
  EXPECT_FALSE(FileExists(out.File("original_q8.avi")));
}

}  // namespace
}  // namespace zembrel
