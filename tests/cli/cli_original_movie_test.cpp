// An original in MP4 on the command line: `compress`, `oracle` and `quality`
// take it as they take an AVI of the same pictures, with the same results at
// one thread and several; an original that cannot be one is refused with one
// message naming it, and nothing is written.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/cli_support.h"
#include "support/json_support.h"
#include "support/test_support.h"

namespace zembrel {
namespace {

using test::CliResult;
using test::Ffmpeg;
using test::Quote;
using test::RunCli;

// Gives each test its own directory with two originals that show the same pictures, so that any
// difference in the results must come from how the MP4 is read.
class CliOriginalMovie : public ::testing::Test {
 protected:
  // 6 s of H.264 with B-frames and key frames at scene cuts, and an FFV1 AVI
  // of the pictures ffmpeg decodes from it.
  void SetUp() override {
    mp4 = dir.File("phone.mp4");
    avi = dir.File("same.avi");
    Ffmpeg(
        "-f lavfi -i testsrc2=size=160x120:rate=25:duration=6 -c:v libx264 -bf 3 -g 40 "
        "-keyint_min 8 -pix_fmt yuv420p " +
        Quote(mp4));
    // FFV1 is lossless, so the AVI holds exactly the decoded pictures. Passthrough keeps ffmpeg
    // from repeating or dropping frames, which would break the frame-for-frame match.
    Ffmpeg("-i " + Quote(mp4) + " -vsync passthrough -c:v ffv1 " + Quote(avi));
  }

  // Writes the outputs beside the input, named after it: phone.mp4 gives phone_low.avi and
  // phone_fast.avi. A second call for the same input replaces them. Returns what went to stderr,
  // so that a caller can also require silence.
  std::string Compress(const std::string& input, int threads) {
    CliResult r = RunCli("compress --input " + Quote(input) +
                         " --low-codec msmpeg4:fourcc=DIV3:quality=4 --fast-codec "
                         "msmpeg4:fourcc=DIV3:quality=12 --threads " +
                         std::to_string(threads));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.err;
  }

  test::TempDir dir;
  std::string mp4;
  std::string avi;
};

TEST_F(CliOriginalMovie, CompressesMeasuresAndRatesAsTheAviOfItsPictures) {
  // The AVI at one thread is the reference that each MP4 run below is held against.
  Compress(avi, 1);
  std::vector<uint8_t> lowFromAvi = test::ReadFileBytes(dir.File("same_low.avi"));
  std::vector<uint8_t> fastFromAvi = test::ReadFileBytes(dir.File("same_fast.avi"));
  for (int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    EXPECT_EQ(Compress(mp4, threads), "");
    EXPECT_EQ(test::DecodeErrors(dir.File("phone_low.avi")), "");
    // Whole files are compared, so headers, index and key frame positions have to match as well as
    // the pictures.
    EXPECT_EQ(test::ReadFileBytes(dir.File("phone_low.avi")), lowFromAvi);
    EXPECT_EQ(test::ReadFileBytes(dir.File("phone_fast.avi")), fastFromAvi);
  }

  // These are the files of the last MP4 run; the checks above hold them equal to those made from
  // the AVI.
  std::string low = Quote(dir.File("phone_low.avi"));
  std::string fast = Quote(dir.File("phone_fast.avi"));
  std::string reference;
  std::vector<uint8_t> referenceOracle;
  for (const std::string& original : {avi, mp4}) {
    for (int threads : {1, 4}) {
      SCOPED_TRACE(original + " " + std::to_string(threads));
      // Files of their own: each run measures afresh.
      std::string oracleFile = dir.File(std::filesystem::path(original).stem().string() + "_" +
                                        std::to_string(threads) + ".dat");
      CliResult r = RunCli("oracle --low " + low + " --fast " + fast + " --original " +
                           Quote(original) + " --metric psnr --json --threads " +
                           std::to_string(threads) + " --oracle-file " + Quote(oracleFile));
      ASSERT_EQ(r.exitCode, 0) << r.err;
      EXPECT_EQ(r.err, "");
      // The first pass, the AVI at one thread, sets the reference and is then compared with
      // itself; the other three passes are the real checks.
      if (reference.empty()) {
        reference = r.out;
        referenceOracle = test::ReadFileBytes(oracleFile);
      }
      // The four runs differ in original and oracle file, so equal output also means that the JSON
      // holds neither path.
      EXPECT_EQ(r.out, reference);
      EXPECT_EQ(test::ReadFileBytes(oracleFile), referenceOracle);
    }
  }

  // `quality` gets the same two movies both times, so its ratings may differ only if the originals
  // decode differently.
  CliResult fromMp4 = RunCli("quality --original " + Quote(mp4) + " " + low + " " + fast);
  CliResult fromAvi = RunCli("quality --original " + Quote(avi) + " " + low + " " + fast);
  ASSERT_EQ(fromMp4.exitCode, 0) << fromMp4.err;
  EXPECT_EQ(fromMp4.out, fromAvi.out);
}

TEST_F(CliOriginalMovie, ARefusedOriginalIsNamedOnceAndNothingIsWritten) {
  std::string drm = dir.File("drm.mp4");
  // An encrypted copy: the container and its streams can still be listed, but the pictures cannot
  // be decoded without the key, which the program is not given.
  Ffmpeg("-i " + Quote(mp4) +
         " -c copy -encryption_scheme cenc-aes-ctr -encryption_key "
         "00112233445566778899aabbccddeeff -encryption_kid 00112233445566778899aabbccddeeff " +
         Quote(drm));
  // A file with sound only, so there is no video stream to take pictures from.
  std::string song = dir.File("song.m4a");
  Ffmpeg("-f lavfi -i sine=duration=1 -c:a aac " + Quote(song));
  for (const std::string& input : {drm, song}) {
    SCOPED_TRACE(input);
    for (const std::string& command :
         {"compress --input " + Quote(input) + " --low-codec Low-Motion --fast-codec Fast-Motion",
          "full --input " + Quote(input) + " --low-codec Low-Motion --fast-codec Fast-Motion",
          "quality --original " + Quote(input) + " " + Quote(avi)}) {
      // Counts the directory entries before the run and again after it, so a leftover of any name
      // is noticed, temporary files included. The count has to be taken anew for each command.
      auto before = std::distance(std::filesystem::directory_iterator(dir.path()),
                                  std::filesystem::directory_iterator());
      CliResult r = RunCli(command);
      EXPECT_EQ(r.exitCode, 1) << command;
      // Equal first and last positions mean that the path occurs no more than once. They would
      // also be equal if it were missing, so the next check is needed to prove that it is there.
      EXPECT_EQ(r.err.find(input), r.err.rfind(input)) << r.err;
      EXPECT_NE(r.err.find("Failed to open the movie " + input + ": "), std::string::npos) << r.err;
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                              std::filesystem::directory_iterator()),
                before)
          << command;
    }
  }
}

// One source movie with the audio expected from it. `encode` makes the source with ffmpeg, `audio`
// is passed to the program, and `codec` is the name that ffprobe must report for each output.
struct AudioCase {
  const char* name;
  const char* file;
  const char* encode;  // ffmpeg output options
  const char* audio;   // --audio, or empty for the default
  const char* codec;   // LOW's, FAST's and the final's audio
};

// The outputs' audio decodes without an error, LOW and FAST have the same
// bytes, and it lasts as long as the video within an audio frame of the
// source, one of MP3 and the MP3 encoder's delay (1105 samples).
TEST(CliOriginalAudio, BecomesAudioAnAviCarriesWell) {
  const AudioCase cases[] = {
      {"AAC in MP4", "aac.mp4", "-c:v libx264 -bf 2 -c:a aac", "", "mp3"},
      {"Opus in MKV", "opus.mkv", "-c:v libx264 -c:a libopus", "", "mp3"},
      {"Vorbis in WebM", "vorbis.webm", "-c:v libvpx-vp9 -deadline realtime -c:a libvorbis", "",
       "mp3"},
      {"MP3 in MP4, copied", "mp3.mp4", "-c:v libx264 -c:a libmp3lame -b:a 128k", "", "mp3"},
      {"AAC in AVI", "aac.avi", "-c:v mpeg4 -c:a aac", "", "mp3"},
      {"AAC in MP4 as PCM", "pcm.mp4", "-c:v libx264 -c:a aac", "pcm", "pcm_s16le"},
      {"AAC in MP4 at 96 kbit/s", "low_rate.mp4", "-c:v libx264 -c:a aac", "mp3:bitrate=96", "mp3"},
  };
  for (const AudioCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A directory for each case, so its outputs cannot be mistaken for those of another.
    test::TempDir dir;
    std::string input = dir.File(c.file);
    // The sound is 3 s of stereo at 48000 Hz. The duration checks below count on this rate and,
    // for PCM, on the two channels.
    Ffmpeg(
        "-f lavfi -i testsrc2=size=96x64:rate=25:duration=3 -f lavfi -i "
        "sine=duration=3:sample_rate=48000 -ac 2 " +
        std::string(c.encode) + " " + Quote(input));
    // Tests the first character: an empty string leaves the option out, so the program's default
    // is what gets checked.
    std::string audio = *c.audio ? std::string(" --audio ") + c.audio : "";
    CliResult r = RunCli("full --input " + Quote(input) +
                         " --low-codec Low-Motion --fast-codec Fast-Motion --threads 3" + audio);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Cuts at the last dot, so aac.mp4 leads to aac_low.avi, aac_fast.avi and aac_final.avi in the
    // same directory.
    std::string stem = input.substr(0, input.rfind('.'));
    for (const std::string& out : {stem + "_low.avi", stem + "_fast.avi", stem + "_final.avi"}) {
      SCOPED_TRACE(out);
      EXPECT_EQ(test::DecodeErrors(out), "");
      ASSERT_EQ(test::ProbeStreamCount(out), 2);
      EXPECT_EQ(test::ProbeStreamField(out, 1, "codec_name"), c.codec);
      double video = std::stod(test::ProbeStreamField(out, 0, "duration"));
      std::string audioDuration = test::ProbeStreamField(out, 1, "duration");
      // Without a stated duration it is worked out from the packet bytes. Two channels of 16-bit
      // samples take 4 bytes, so 576000 bytes / (48000 * 4) is 3 s. This holds for PCM only; for
      // MP3 the bytes say nothing of this kind about time.
      if (audioDuration == "N/A") {
        int64_t bytes = 0;
        for (const test::ProbePacket& p : test::ProbePackets(out, 1)) bytes += p.size;
        audioDuration = std::to_string(double(bytes) / (48000 * 4));
      }
      // The tolerance is 3409 samples, about 0.071 s at 48000 Hz, or less than two video frames.
      EXPECT_NEAR(std::stod(audioDuration), video, (1152.0 + 1105 + 1152) / 48000);
    }
    // Lists the size of each audio packet instead of one total, so audio that was split
    // differently between LOW and FAST is noticed too.
    auto audioBytes = [](const std::string& path) {
      std::vector<int64_t> sizes;
      for (const test::ProbePacket& p : test::ProbePackets(path, 1)) sizes.push_back(p.size);
      return sizes;
    };
    EXPECT_EQ(audioBytes(stem + "_low.avi"), audioBytes(stem + "_fast.avi"));
  }
}

TEST(CliOriginalAudio, AudioThatCannotBeCopiedIsRefusedWhenCopyingIsAsked) {
  test::TempDir dir;
  std::string input = dir.File("aac.mp4");
  Ffmpeg(
      "-f lavfi -i testsrc2=size=96x64:rate=25:duration=1 -f lavfi -i sine=duration=1 "
      "-c:v libx264 -c:a aac " +
      Quote(input));
  // Copying is asked for explicitly, so the program must refuse and may not fall back to encoding
  // the audio.
  CliResult r = RunCli("compress --input " + Quote(input) +
                       " --low-codec Low-Motion --fast-codec Fast-Motion --audio copy");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("Failed to open the movie " + input +
                       ": its aac audio cannot be copied into an AVI"),
            std::string::npos)
      << r.err;
  // The refusal has to come before either output is left on disk.
  EXPECT_FALSE(std::filesystem::exists(dir.File("aac_low.avi")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("aac_fast.avi")));
}

// One movie to describe and the values that `info` must report for it. An empty `copy` means the
// movie is made in one step, and an empty `rate` means the frame rate is not checked.
struct InfoCase {
  const char* name;
  const char* file;
  const char* make;  // ffmpeg arguments before the output name
  const char* copy;  // then `-c copy` with these, or empty
  int frames;
  const char* rate;
  bool variable;
  int rotation;
  const char* aspect;
  const char* fields;
};

TEST(CliOriginalInfo, DescribesTheMovieAndItsVideo) {
  const std::string source = "-f lavfi -i testsrc2=size=96x64:rate=25:duration=2 ";
  // The source has 50 frames. In the variable case setpts puts frames 0 to 24 at 0, 2, ... 48 and
  // frames 25 to 49 at 50, 51, ... 74, in units of 1/25 s: the spacing halves midway but the count
  // stays 50. In the interlaced case tinterlace joins two frames into one, which leaves 25 frames
  // at 25/2 per second. The backslashes keep the commas inside the expression from ending the
  // filter.
  const InfoCase cases[] = {
      {"plain", "plain.mp4", "-c:v libx264", "", 50, "25/1", false, 0, "1:1", "progressive"},
      {"a phone held upright", "upright.mp4", "-c:v libx264", "-metadata:s:v:0 rotate=90", 50,
       "25/1", false, 90, "1:1", "progressive"},
      {"a variable rate", "variable.mp4",
       "-vf setpts='if(lt(N\\,25)\\,N*2\\,50+N-25)/TB/25' -vsync vfr -c:v libx264", "", 50, "",
       true, 0, "1:1", "progressive"},
      {"interlaced, wide pixels", "fields.mkv",
       "-vf tinterlace=interleave_top,setsar=4/3 -c:v libx264 -flags +ildct+ilme", "", 25, "25/2",
       false, 0, "4:3", "top first"},
  };
  for (const InfoCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    std::string path = dir.File(c.file);
    // The rotation is only a tag, so it is added in a second step that copies the stream; the
    // encoded pictures stay as they were.
    if (*c.copy) {
      std::string made = dir.File(std::string("made_") + c.file);
      Ffmpeg(source + c.make + " " + Quote(made));
      Ffmpeg("-i " + Quote(made) + " -c copy " + c.copy + " " + Quote(path));
    } else {
      Ffmpeg(source + c.make + " " + Quote(path));
    }
    CliResult r = RunCli("info --json " + Quote(path));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::optional<test::Json> json = test::ParseJson(r.out);
    ASSERT_TRUE(json) << r.out;
    // The length of the movie and the frame count of its video stream are reported separately and
    // must agree.
    EXPECT_EQ((*json)["length"].Int(), c.frames);
    EXPECT_EQ((*json)["container"].String().empty(), false);
    const test::Json& video = (*json)["streams"][0];
    EXPECT_EQ(video["type"].String(), "video");
    EXPECT_EQ(video["codec"].String(), "h264");
    EXPECT_EQ(video["frames"].Int(), c.frames);
    // The variable movie has no single expected rate, so its case leaves the value open and relies
    // on variable_rate.
    if (*c.rate) {
      EXPECT_EQ(video["frame_rate"].String(), c.rate);
    }
    EXPECT_EQ(video["variable_rate"].Bool(), c.variable);
    EXPECT_EQ(video["rotation"].Int(), c.rotation);
    EXPECT_EQ(video["sample_aspect_ratio"].String(), c.aspect);
    EXPECT_EQ(video["field_order"].String(), c.fields);

    // The text form is checked only for the length, in the same words for every kind of movie.
    CliResult text = RunCli("info " + Quote(path));
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_NE(text.out.find("Length: " + std::to_string(c.frames) + " frames"), std::string::npos)
        << text.out;
  }
}

// A variable rate: the movies written have a constant one, as many frames as
// ffmpeg's fps filter makes, and the user is told once.
TEST(CliOriginalVariableRate, IsToldOnceAndWrittenAtAConstantRate) {
  test::TempDir dir;
  std::string input = dir.File("phone.mp4");
  // Of the 90 frames the first 30 are 2/30 s apart and the rest 1/30 s: frame 29 lies at 58/30 s,
  // frame 30 at 60/30 s and frame 89 at 119/30 s. The movie thus lasts about 4 s, not 3.
  Ffmpeg(
      "-f lavfi -i testsrc2=size=96x64:rate=30:duration=3 -vf "
      "setpts='if(lt(N\\,30)\\,N*2\\,60+N-30)/30/TB' -vsync vfr -c:v libx264 " +
      Quote(input));
  CliResult r = RunCli("full --input " + Quote(input) +
                       " --low-codec Low-Motion --fast-codec Fast-Motion --threads 3");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The counts are those of ffmpeg's fps filter at the rate told.
  size_t pictures = test::ProbePackets(input, 0).size();
  const std::string told = input + ": its frame rate varies; its " + std::to_string(pictures) +
                           " pictures are taken at ";
  // The message is searched only up to the rate, because the rate is the program's own choice; it
  // is read from the text and then used for all later checks.
  size_t at = r.err.find(told);
  ASSERT_NE(at, std::string::npos) << r.err;
  EXPECT_EQ(at, r.err.rfind(told)) << "told once";
  // atoi reads the digits right behind the found text and stops at the next other character. It
  // gives 0 when there is no number, which the following check catches.
  int fps = std::atoi(r.err.c_str() + at + told.size());
  ASSERT_GT(fps, 0);
  // ffmpeg's fps filter is run at the same rate as an independent count. It reports its totals
  // only at the verbose level and on stderr, hence the redirection.
  test::CommandResult filtered = test::Run("ffmpeg -nostdin -v verbose -i " + Quote(input) +
                                           " -vf fps=" + std::to_string(fps) + " -f null - 2>&1");
  long long in = 0, out = 0, dropped = 0, repeated = 0;
  size_t line = filtered.output.find(" frames in, ");
  ASSERT_NE(line, std::string::npos) << filtered.output;
  // Steps back to the closing bracket of the log prefix in front of the totals, so that the scan
  // starts at the first number whatever the prefix contains.
  line = filtered.output.rfind(']', line) + 1;
  // Only a result of 4 means that all the counts were read; otherwise some would still be 0 and
  // the comparisons below would be meaningless.
  ASSERT_EQ(std::sscanf(filtered.output.c_str() + line,
                        " %lld frames in, %lld frames out; %lld frames dropped, %lld frames "
                        "duplicated",
                        &in, &out, &dropped, &repeated),
            4);
  // The program names the repeated frames first and the dropped ones second, the reverse of
  // ffmpeg's order.
  EXPECT_NE(r.err.find("filter takes them: " + std::to_string(repeated) + " repeated, " +
                       std::to_string(dropped) + " dropped."),
            std::string::npos)
      << r.err;
  // Both movies must have as many frames as the filter let out, at the rate that was told.
  for (const std::string& out_file : {dir.File("phone_low.avi"), dir.File("phone_fast.avi")}) {
    EXPECT_EQ(int64_t(test::ProbePackets(out_file, 0).size()), out);
    EXPECT_EQ(test::ProbeStreamField(out_file, 0, "r_frame_rate"), std::to_string(fps) + "/1");
    EXPECT_EQ(test::DecodeErrors(out_file), "");
  }
}

// A phone held upright: LOW and FAST are upright too, as ffmpeg shows the
// original, and close to it by ffmpeg's own PSNR.
TEST(CliOriginalRotation, TheMoviesWrittenAreTurned) {
  test::TempDir dir;
  std::string made = dir.File("made.mp4");
  std::string input = dir.File("upright.mp4");
  Ffmpeg("-f lavfi -i testsrc2=size=96x64:rate=25:duration=2 -c:v libx264 " + Quote(made));
  // Copies the stream and only adds the tag: the stored pictures remain 96x64, and a player has to
  // turn them.
  Ffmpeg("-i " + Quote(made) + " -c copy -metadata:s:v:0 rotate=90 " + Quote(input));
  CliResult r = RunCli("compress --input " + Quote(input) +
                       " --low-codec msmpeg4:fourcc=DIV3:quality=2 --fast-codec Fast-Motion");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::string low = dir.File("upright_low.avi");
  // Turned by a quarter, 96x64 becomes 64x96.
  EXPECT_EQ(test::ProbeStreamField(low, 0, "width"), "64");
  EXPECT_EQ(test::ProbeStreamField(low, 0, "height"), "96");
  // ffmpeg applies the rotation tag itself when it decodes the original, so both inputs arrive
  // upright and in the same size, which the psnr filter requires.
  test::CommandResult psnr = test::Run("ffmpeg -nostdin -i " + Quote(low) + " -i " + Quote(input) +
                                       " -lavfi '[0:v][1:v]psnr' -f null - 2>&1");
  // The number for the luma plane follows " y:", three characters on. Pictures turned the wrong
  // way would have the right size too, but could not come near 35 dB; the fine quality chosen for
  // LOW keeps the coding loss well below that mark.
  size_t at = psnr.output.find(" y:");
  ASSERT_NE(at, std::string::npos) << psnr.output;
  EXPECT_GT(std::atof(psnr.output.c_str() + at + 3), 35.0) << psnr.output;
}

// --fps: the movies written have that rate, the pictures taken at it as
// ffmpeg's fps filter takes them; the oracle, given it too, measures them.
TEST(CliOriginalFps, WritesTheRateAskedFor) {
  test::TempDir dir;
  std::string input = dir.File("phone.mp4");
  Ffmpeg("-f lavfi -i testsrc2=size=96x64:rate=25:duration=2 -c:v libx264 " + Quote(input));
  CliResult r = RunCli("full --input " + Quote(input) +
                       " --low-codec Low-Motion --fast-codec Fast-Motion --fps 10");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // 50 pictures at 25 per second last 2 s. At 10 per second that makes 20 frames, so 30 are
  // dropped and none repeated.
  EXPECT_NE(r.err.find(input + ": its frame rate is 25/1; its 50 pictures are taken at 10 frames "
                               "per second as ffmpeg's fps filter takes them: 0 repeated, 30 "
                               "dropped."),
            std::string::npos)
      << r.err;
  for (const char* name : {"phone_low.avi", "phone_fast.avi", "phone_final.avi"}) {
    std::string out = dir.File(name);
    EXPECT_EQ(test::ProbePackets(out, 0).size(), 20u) << name;
    EXPECT_EQ(test::ProbeStreamField(out, 0, "r_frame_rate"), "10/1") << name;
  }
  // The movies have 20 frames and the original 50, so the oracle needs the same --fps to pair them
  // up. The oracle file has a new name, so this run has to measure for itself.
  CliResult oracle = RunCli("oracle --low " + Quote(dir.File("phone_low.avi")) + " --fast " +
                            Quote(dir.File("phone_fast.avi")) + " --original " + Quote(input) +
                            " --fps 10 --oracle-file " + Quote(dir.File("again.dat")));
  EXPECT_EQ(oracle.exitCode, 0) << oracle.err;
}

// An AVI original at 30000/1001: its frames are written one for one at the
// nearest whole rate, 30, so that LOW, FAST and the ladder's rungs last as long
// as its audio within 0.1 %, not at 29 (3 % longer).
TEST(CliOriginalFps, AnAviAtANonWholeRateIsWrittenAtTheNearestWholeRate) {
  test::TempDir dir;
  std::string input = dir.File("ntsc.avi");
  // 30000/1001 is about 29.97 frames per second, so cutting off the fraction would give 29 where
  // rounding gives 30.
  Ffmpeg("-f lavfi -i testsrc2=size=64x48:rate=30000/1001:duration=1 -c:v ffv1 " + Quote(input));
  ASSERT_EQ(RunCli("compress --input " + Quote(input) +
                   " --low-codec Low-Motion --fast-codec Fast-Motion")
                .exitCode,
            0);
  // The ladder writes one movie for each quantizer, named after it: 4 and 8 give ntsc_q4.avi and
  // ntsc_q8.avi. It is run as well so that its rate is checked along with that of LOW and FAST.
  ASSERT_EQ(
      RunCli("compress --input " + Quote(input) + " --ladder msmpeg4:fourcc=DIV3 --quantizers 4,8")
          .exitCode,
      0);
  for (const char* name : {"ntsc_low.avi", "ntsc_fast.avi", "ntsc_q4.avi", "ntsc_q8.avi"})
    EXPECT_EQ(test::ProbeStreamField(dir.File(name), 0, "r_frame_rate"), "30/1") << name;
}

}  // namespace
}  // namespace zembrel
