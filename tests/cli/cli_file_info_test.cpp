// `info`, `check` and `export-frame` on movies that ffmpeg made, checked
// against what ffprobe and ffmpeg say of the same files.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/avi_fixture_support.h"
#include "support/cli_support.h"
#include "support/json_support.h"
#include "support/test_support.h"

namespace zembrel {
namespace {

using test::CliResult;
using test::Json;
using test::Quote;
using test::RunCli;

// Runs `info`, `check`, `merge` and `export-frame` on small movies and compares the results with
// known numbers or with what ffprobe and ffmpeg report. The base class supplies `movies` and the
// folder `dir`; tests that need damaged or special input write a new file there and leave the
// shared movies alone. Exported pictures and their source movies both go through ffmpeg, which
// yields byte vectors in one layout that can be compared directly.
class CliFileInfo : public test::CliMoviesTest {
 protected:
  // Uses EXPECT because a function that returns a value cannot use ASSERT. After a failure the
  // caller goes on with a default Json, so one broken report may show as several failed checks.
  static Json InfoJson(const std::string& path, const std::string& extra = "") {
    CliResult r = RunCli("info --json " + extra + " " + Quote(path));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::optional<Json> json = test::ParseJson(r.out);
    EXPECT_TRUE(json.has_value()) << "not JSON: " << r.out;
    return json.value_or(Json());
  }
};

TEST_F(CliFileInfo, InfoJsonOfAnUncompressedMovie) {
  Json info = InfoJson(movies->original);
  EXPECT_EQ(info["file"].String(), movies->original);
  EXPECT_EQ(info["length"].Int(), 50);
  EXPECT_EQ(info["first_video"].Int(), 0);
  EXPECT_EQ(info["first_audio"].Int(), 1);
  EXPECT_FALSE(info["index_rebuilt"].Bool());
  EXPECT_TRUE(info["open_dml"].IsBool());
  EXPECT_TRUE(info["warnings"].IsArray());
  ASSERT_EQ(info["streams"].size(), 2u);

  const Json& video = info["streams"][0];
  EXPECT_EQ(video["number"].Int(), 0);
  EXPECT_EQ(video["type"].String(), "video");
  EXPECT_EQ(video["compression"].String(), "");
  EXPECT_EQ(video["width"].Int(), 64);
  EXPECT_EQ(video["height"].Int(), 48);
  EXPECT_EQ(video["row_order"].String(), "top-down") << "ffmpeg stores raw RGB top-down";
  EXPECT_EQ(video["bit_count"].Int(), 24);
  // The quotient is compared because different pairs mean the same speed: 25/1 and 50/2 are both
  // 25.
  EXPECT_EQ(video["rate"].Number() / video["scale"].Number(), 25.0);
  EXPECT_EQ(video["length"].Int(), 50);
  EXPECT_EQ(video["key_frames"].Int(), 50);
  EXPECT_EQ(video["chunks"].Int(), 50);
  // 460800 bytes: 50 frames of 64 by 48 pixels, three bytes each. A row has 192 bytes, a multiple
  // of four, so it needs no padding.
  EXPECT_EQ(video["bytes"].Int(), 50 * 64 * 48 * 3);
  EXPECT_FALSE(video.Has("samples"));

  const Json& audio = info["streams"][1];
  EXPECT_EQ(audio["type"].String(), "audio");
  EXPECT_EQ(audio["format_tag"].Int(), 1);
  EXPECT_EQ(audio["channels"].Int(), 1);
  EXPECT_EQ(audio["samples_per_sec"].Int(), 22050);
  EXPECT_EQ(audio["block_align"].Int(), 2);
  EXPECT_EQ(audio["sample_size"].Int(), 2);
  EXPECT_EQ(audio["length"].Int(), 44100);
  EXPECT_EQ(audio["bytes"].Int(), 88200);
  EXPECT_EQ(audio["row_order"].String(), "");
}

TEST_F(CliFileInfo, InfoSamplesAreTheFramesFfprobeSees) {
  Json info = InfoJson(movies->low, "--samples");
  const Json& video = info["streams"][0];
  EXPECT_EQ(video["handler"].String(), "DIV3");
  EXPECT_EQ(video["compression"].String(), "DIV3");
  // Frames 0, 12, 24, 36 and 48 of the 50.
  EXPECT_EQ(video["key_frames"].Int(), 5);
  EXPECT_EQ(video["height"].Int(), 48);
  EXPECT_EQ(video["row_order"].String(), "bottom-up");
  std::vector<test::ProbePacket> packets = test::ProbePackets(movies->low, 0);
  const Json& samples = video["samples"];
  ASSERT_EQ(samples.size(), packets.size());
  int64_t bytes = 0;
  for (size_t i = 0; i < packets.size(); ++i) {
    // A sample is a pair: the size in bytes, then whether it is a key frame.
    EXPECT_EQ(samples[i][0].Int(), packets[i].size) << "frame " << i;
    EXPECT_EQ(samples[i][1].Bool(), packets[i].key) << "frame " << i;
    EXPECT_EQ(samples[i][1].Bool(), i % 12 == 0) << "frame " << i;
    bytes += packets[i].size;
  }
  EXPECT_EQ(video["bytes"].Int(), bytes);
  EXPECT_FALSE(info["streams"][1].Has("samples")) << "samples are for video streams only";
}

TEST_F(CliFileInfo, InfoOfAFileCutShortRebuildsItsIndex) {
  std::vector<uint8_t> bytes = test::ReadFileBytes(movies->low);
  // This kind of index stands after the movie data, so losing the last third takes the index and
  // some frames with it.
  bytes.resize(bytes.size() * 2 / 3);
  std::string cut = dir->File("cut.avi");
  test::WriteFileBytes(cut, bytes);
  Json info = InfoJson(cut);
  EXPECT_TRUE(info["index_rebuilt"].Bool());
  EXPECT_GT(info["warnings"].size(), 0u);
  int64_t frames = info["streams"][0]["chunks"].Int();
  EXPECT_GT(frames, 0);
  EXPECT_LT(frames, 50);
}

// A width or height no picture can have never reaches `info`: the file is
// refused with the value named.
TEST_F(CliFileInfo, InfoRefusesAFrameSizeNoPictureCanHave) {
  std::vector<uint8_t> bytes = test::ReadFileBytes(movies->low);
  auto strf = std::search(bytes.begin(), bytes.end(), "strf", "strf" + 4);
  ASSERT_NE(strf, bytes.end());
  // The id, the chunk size and the header's own size, four bytes each, come before the width,
  // hence 12. The height follows four bytes on.
  size_t width = size_t(strf - bytes.begin()) + 12;
  const std::pair<size_t, const char*> cases[] = {{width, "width -2147483648"},
                                                  {width + 4, "height -2147483648"}};
  for (const auto& [at, text] : cases) {
    std::vector<uint8_t> damaged = bytes;
    // The bytes 00 00 00 80, lowest first, are 0x80000000, which as a signed 32-bit number is
    // -2147483648.
    damaged[at] = damaged[at + 1] = damaged[at + 2] = 0;
    damaged[at + 3] = 0x80;
    std::string path = dir->File("int_min.avi");
    test::WriteFileBytes(path, damaged);
    for (const char* json : {"", "--json "}) {
      CliResult r = RunCli("info " + std::string(json) + Quote(path));
      EXPECT_EQ(r.exitCode, 1) << r.out;
      EXPECT_NE(r.err.find(text), std::string::npos) << r.err;
      EXPECT_NE(r.err.find(path), std::string::npos) << r.err;
    }
  }
}

TEST_F(CliFileInfo, ResultsThatCannotBeWrittenAreAFailure) {
  // Writes to /dev/full fail for want of space; a program that ignored errors on its output would
  // still exit with 0.
  test::CommandResult r =
      test::Run(Quote(test::CliBinary()) + " info --json " + Quote(movies->low) + " >/dev/full");
  EXPECT_EQ(r.exitCode, 1);
}

TEST_F(CliFileInfo, InfoTextSummary) {
  CliResult r = RunCli("info " + Quote(movies->low));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("Length: 50 frames"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Stream 0: video, handler 'DIV3'"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("64x48"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("5 key frames"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Stream 1: audio, format tag 1, 1 channels, 22050 Hz"), std::string::npos)
      << r.out;
}

TEST_F(CliFileInfo, CheckShowsBothLengths) {
  std::string videoOnly = dir->File("video only.avi");
  // Keeps 1.2 seconds of video, 30 frames of 40 msec each, and drops the sound. The space in the
  // name also puts the quoting of paths to use.
  test::Ffmpeg("-i " + Quote(movies->original) + " -t 1.2 -an -c:v copy " + Quote(videoOnly));
  struct Case {
    std::string path;
    std::string video;
    std::string audio;
  };
  const Case cases[] = {
      {movies->original, "2000 msec", "2000 msec"},
      {videoOnly, "1200 msec", "none"},
  };
  for (const Case& c : cases) {
    CliResult r = RunCli("check " + Quote(c.path));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "Check for " + c.path + "\n\nVideo Length: " + c.video +
                         "\nAudio Length: " + c.audio + "\n");
  }
}

// Random bytes over the first chunks of movi: every command that reads the
// file says what was skipped and goes on with the chunks after the damage.
TEST_F(CliFileInfo, CommandsReadingADamagedFileSayWhatWasRepaired) {
  std::vector<uint8_t> bytes = test::ReadFileBytes(movies->low);
  int64_t movi = test::FindFourCC(bytes, "movi", 0);
  ASSERT_GT(movi, 0);
  // The bytes follow from `i` alone, so the damage is the same on each run: for i = 1, 7919 >> 3
  // is 989, whose low byte is 221. The `movi` id itself stays whole.
  for (size_t i = 0; i < 3000; ++i) bytes[size_t(movi) + 4 + i] = uint8_t(i * 7919 >> 3);
  std::string damaged = dir->File("damaged start.avi");
  test::WriteFileBytes(damaged, bytes);
  std::string merged = dir->File("merged.avi");
  for (const std::string& command :
       {"check " + Quote(damaged), "merge --out " + Quote(merged) + " " + Quote(damaged),
        "info " + Quote(damaged)}) {
    SCOPED_TRACE(command);
    CliResult r = RunCli(command);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // `info` lists the warnings with the rest of what it reads; the others
    // say them on stderr.
    bool listed = command.rfind("info ", 0) == 0;
    std::string said = listed ? r.out : r.err;
    std::string line = listed ? "Warning: unreadable bytes at offset"
                              : "warning: " + damaged + ": unreadable bytes at offset";
    EXPECT_NE(said.find(line), std::string::npos) << said;
    EXPECT_NE(said.find("index rebuilt"), std::string::npos) << said;
  }
  CliResult check = RunCli("check " + Quote(damaged));
  // The label is part of the search text; "0 msec" alone would also match the end of 1200 msec.
  EXPECT_EQ(check.out.find("Video Length: 0 msec"), std::string::npos) << check.out;
  // `merge` wrote this file in the loop above; more than 30 of the 50 frames must have come
  // through.
  EXPECT_GT(test::ProbePackets(merged, 0).size(), 30u);
}

// ffmpeg's own decode of one frame, as bgr24 rows from the top.
std::vector<uint8_t> FfmpegFrame(const std::string& path, int frame, const std::string& scratch) {
  // `n` counts frames from 0. The backslash keeps ffmpeg from taking the comma as the end of the
  // filter, and Quote keeps the shell away from both. The result is bare pixels without a header.
  test::Ffmpeg("-i " + Quote(path) + " -vf " +
               Quote("select=eq(n\\," + std::to_string(frame) + ")") +
               " -frames:v 1 -f rawvideo -pix_fmt bgr24 " + Quote(scratch));
  return test::ReadFileBytes(scratch);
}

// Averages the absolute difference over the bytes of `a`: 10, 20 against 13, 19 gives (3 + 1) / 2
// = 2. `b` must be at least as long as `a`, which the caller asserts first; empty input gives 0.
double MeanDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += std::abs(int(a[i]) - int(b[i]));
  return a.empty() ? 0 : sum / double(a.size());
}

TEST_F(CliFileInfo, ExportedFrameIsABmpWithTheDecodedPicture) {
  struct Case {
    std::string movie;
    int frame;
    bool exact;  // an uncompressed frame comes out unchanged
  };
  const Case cases[] = {
      {movies->original, 0, true}, {movies->original, 37, true}, {movies->low, 30, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.movie + " frame " + std::to_string(c.frame));
    std::string bmp = dir->File("frame.bmp");
    CliResult r = RunCli("export-frame " + Quote(c.movie) + " " + std::to_string(c.frame) +
                         " --out " + Quote(bmp));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<uint8_t> file = test::ReadFileBytes(bmp);
    // 14 bytes of BMP file header and 40 of picture header, so the size at byte 2 and the pixel
    // offset at byte 10 can be read.
    ASSERT_GE(file.size(), 54u);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    uint32_t size = file[2] | file[3] << 8 | file[4] << 16 | uint32_t(file[5]) << 24;
    uint32_t offset = file[10] | file[11] << 8 | file[12] << 16 | uint32_t(file[13]) << 24;
    EXPECT_EQ(size, file.size());
    EXPECT_EQ(offset, 54u);
    EXPECT_EQ(test::ProbeStreamField(bmp, 0, "codec_name"), "bmp");
    EXPECT_EQ(test::ProbeStreamField(bmp, 0, "width"), "64");
    EXPECT_EQ(test::ProbeStreamField(bmp, 0, "height"), "48");
    // Reading the BMP back through ffmpeg puts its rows in the same order as the movie's frame,
    // whatever order the BMP stores.
    std::vector<uint8_t> ours = FfmpegFrame(bmp, 0, dir->File("ours.raw"));
    std::vector<uint8_t> theirs = FfmpegFrame(c.movie, c.frame, dir->File("theirs.raw"));
    ASSERT_EQ(ours.size(), size_t(64 * 48 * 3));
    ASSERT_EQ(theirs.size(), ours.size());
    if (c.exact) {
      EXPECT_EQ(ours, theirs);
    } else {
      // Decoders may round differently on a compressed frame, so a mean difference below 3 of 255
      // levels is accepted.
      EXPECT_LT(MeanDifference(ours, theirs), 3.0) << "not the same picture";
    }
  }
}

// The B-frames stored right after a key frame show before it: each frame is
// ffmpeg's picture of that number, whichever frame is asked for first. MPEG-4
// Part 2 and H.264 with open GOPs, whose key frame at 10 is not an IDR picture.
TEST_F(CliFileInfo, ExportedFramesAroundAKeyFrameAfterBFramesAreExact) {
  const char* encoders[] = {"-c:v mpeg4 -vtag XVID -bf 2 -g 12",
                            "-c:v libx264 -bf 2 -g 12 -x264-params open-gop=1 -vtag H264"};
  for (const char* encoder : encoders) {
    SCOPED_TRACE(encoder);
    std::string movie = dir->File("open_gop.avi");
    test::Ffmpeg("-f lavfi -i testsrc2=size=64x48:rate=25 -t 2 " + std::string(encoder) + " " +
                 Quote(movie));
    Json info = InfoJson(movie, "--samples");
    // The rest depends on this layout. With two B-frames in a row and a GOP of 12, the picture
    // shown as 12 is stored at 10, ahead of pictures 10 and 11, which refer to it.
    ASSERT_TRUE(info["streams"][0]["samples"][10][1].Bool()) << "frame 10 is a key frame";
    // The numbers around the first such key frame, the place of the next one (10 + 12), and the
    // frame just before the first. The exports are separate processes, so no decoder state carries
    // over.
    for (int frame : {10, 11, 12, 22, 9}) {
      SCOPED_TRACE("frame " + std::to_string(frame));
      std::string bmp = dir->File("frame.bmp");
      CliResult r = RunCli("export-frame " + Quote(movie) + " " + std::to_string(frame) +
                           " --out " + Quote(bmp));
      ASSERT_EQ(r.exitCode, 0) << r.err;
      // Exact although the movie is compressed: a neighbouring picture could be close enough to
      // slip under a tolerance.
      EXPECT_EQ(FfmpegFrame(bmp, 0, dir->File("ours.raw")),
                FfmpegFrame(movie, frame, dir->File("theirs.raw")));
    }
  }
}

TEST_F(CliFileInfo, ExportFrameOutsideTheMovieFails) {
  // The movie has frames 0 to 49, so 50 is the first number past the end. -1 has to be read as a
  // frame number, not as an option.
  for (const char* frame : {"50", "-1", "1000000"}) {
    CliResult r = RunCli("export-frame " + Quote(movies->low) + " " + std::string(frame) +
                         " --out " + Quote(dir->File("none.bmp")));
    EXPECT_EQ(r.exitCode, 1) << frame << "\n" << r.err;
    EXPECT_NE(r.err.find("is not in"), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace zembrel
