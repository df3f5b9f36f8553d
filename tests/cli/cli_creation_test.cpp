// `compress` and `full`: the two-codec pass from an uncompressed original and
// the whole automatic creation, with the presets and with codec texts.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/cli_support.h"
#include "support/test_support.h"

namespace zembrel {
namespace {

using test::CliResult;
using test::Quote;
using test::RunCli;

// Runs the `compress`, `full`, `oracle` and `codecs` commands and checks the movies, oracle files
// and messages they leave behind. The fixture gives its tests a temporary folder each, with a
// fresh 2.4-second original, so default names such as movie_low.avi start out unused. Outputs are
// probed and decoded, or compared byte for byte with those of another run. The tests on reuse
// depend on order: an oracle file has to exist before the movies or the original change, and has
// to be read before it is removed.
class CliCreation : public ::testing::Test {
 protected:
  void SetUp() override {
    original = dir.File("movie.avi");
    test::MakeOriginal(original, 2.4);
  }

  // A failed ASSERT leaves this helper but not the calling test, which goes on; the trace names
  // the movie at fault. Callers pass 60 frames: 2.4 seconds at 25 a second.
  void ExpectCompressed(const std::string& path, int frames) {
    SCOPED_TRACE(path);
    std::vector<test::ProbePacket> video = test::ProbePackets(path, 0);
    ASSERT_EQ(int(video.size()), frames);
    for (size_t i = 0; i < video.size(); ++i) {
      EXPECT_EQ(video[i].key, i % 25 == 0) << "a key frame every second, frame " << i;
    }
    EXPECT_EQ(test::DecodeErrors(path), "");
    EXPECT_EQ(test::ProbeStreamField(path, 0, "width"), "64");
    // 52920 samples are 2.4 seconds at 22050 a second, and two bytes each make 105840. Sizes are
    // summed, so the way the audio is cut into packets does not matter.
    int64_t audio = 0;
    for (const test::ProbePacket& p : test::ProbePackets(path, 1)) audio += p.size;
    EXPECT_EQ(audio, 2 * 52920) << "the original's audio, unchanged";
  }

  test::TempDir dir;
  std::string original;
};

TEST_F(CliCreation, CompressMakesBothMoviesInOnePass) {
  CliResult r = RunCli("compress --input " + Quote(original) +
                       " --low-codec Low-Motion --fast-codec Fast-Motion");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  ExpectCompressed(dir.File("movie_low.avi"), 60);
  ExpectCompressed(dir.File("movie_fast.avi"), 60);
}

// Names without an extension, or with a dot only in a folder's name: the
// movies still go beside the input, not into the working folder.
TEST_F(CliCreation, DefaultNamesSitBesideAnInputWithoutExtension) {
  std::filesystem::create_directory(dir.File("dir.d"));
  std::filesystem::create_directory(dir.File("work"));
  // The second name has a dot in its folder: cutting the path at its last dot would turn
  // dir.d/movie into dir.
  for (const std::string& input : {dir.File("movie2"), dir.File("dir.d/movie")}) {
    SCOPED_TRACE(input);
    std::filesystem::copy_file(original, input);
    // The command starts in `work`, so an output name that lost its folder would land there and
    // fail the emptiness check after the loop.
    test::CommandResult r =
        test::Run("cd " + Quote(dir.File("work")) + " && " + Quote(test::CliBinary()) +
                  " --quiet compress --input " + Quote(input) +
                  " --low-codec Low-Motion --fast-codec Fast-Motion");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    ExpectCompressed(input + "_low.avi", 60);
    ExpectCompressed(input + "_fast.avi", 60);
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.File("work")));
}

TEST_F(CliCreation, CompressTakesCodecTextsAndOutputNames) {
  std::string low = dir.File("l.avi"), fast = dir.File("f.avi");
  CliResult r =
      RunCli("compress --input " + Quote(original) +
             " --low-codec msmpeg4:fourcc=DIV3 --fast-codec msmpeg4:fourcc=MP43 --low-out " +
             Quote(low) + " --fast-out " + Quote(fast));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  ExpectCompressed(low, 60);
  ExpectCompressed(fast, 60);
  // Different tags show which text reached which output; swapped codecs would still pass the
  // checks above.
  EXPECT_EQ(test::ProbeStreamField(low, 0, "codec_tag_string"), "DIV3");
  EXPECT_EQ(test::ProbeStreamField(fast, 0, "codec_tag_string"), "MP43");
  EXPECT_FALSE(std::filesystem::exists(dir.File("movie_low.avi")));
}

TEST_F(CliCreation, FullGoesFromTheOriginalToTheFinalAvi) {
  CliResult r = RunCli("full --input " + Quote(original) +
                       " --low-codec Low-Motion --fast-codec Fast-Motion --json");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("\"intervals\":"), std::string::npos) << r.out;
  for (const char* name : {"movie_low.avi", "movie_fast.avi", "movie_low_oracle.dat"}) {
    EXPECT_TRUE(std::filesystem::exists(dir.File(name))) << name;
  }
  std::string final = dir.File("movie_final.avi");
  std::vector<test::ProbePacket> video = test::ProbePackets(final, 0);
  EXPECT_EQ(video.size(), 60u);
  // The count above is only an EXPECT, so the list may be empty here; `at` then throws instead of
  // reading past the end.
  EXPECT_TRUE(video.at(0).key);
  EXPECT_EQ(test::DecodeErrors(final), "");
  EXPECT_EQ(test::ProbeStreamCount(final), 2);
}

// The window's Full Creation starts from the two presets; the oracle's
// choices are those `auto` has.
TEST_F(CliCreation, FullDefaultsToThePresetsAndTakesTheOraclesChoices) {
  std::string curve = dir.File("curve.csv");
  CliResult r = RunCli("full --json --input " + Quote(original) +
                       " --metric psnr --target-psnr 30 --curve " + Quote(curve));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("\"metric\":\"psnr\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"by\":\"quality target\""), std::string::npos) << r.out;
  EXPECT_TRUE(std::filesystem::exists(curve));
  // Names the presets outright and writes to other names, so the movies from `full` stay in place.
  // The byte comparison relies on the encoders giving equal output for equal input.
  CliResult presets = RunCli("compress --input " + Quote(original) +
                             " --low-codec Low-Motion --fast-codec Fast-Motion --low-out " +
                             Quote(dir.File("l.avi")) + " --fast-out " + Quote(dir.File("f.avi")));
  ASSERT_EQ(presets.exitCode, 0) << presets.err;
  EXPECT_EQ(test::ReadFileBytes(dir.File("movie_low.avi")), test::ReadFileBytes(dir.File("l.avi")));
  EXPECT_EQ(test::ReadFileBytes(dir.File("movie_fast.avi")),
            test::ReadFileBytes(dir.File("f.avi")));
}

TEST_F(CliCreation, FullWritesWhereItIsTold) {
  std::string out = dir.File("elsewhere.avi");
  std::string oracle = dir.File("cache.dat");
  CliResult r = RunCli("--quiet full --input " + Quote(original) +
                       " --low-codec Low-Motion --fast-codec Fast-Motion --out " + Quote(out) +
                       " --oracle-file " + Quote(oracle) + " --max-size 0");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(std::filesystem::exists(out));
  EXPECT_TRUE(std::filesystem::exists(oracle));
  EXPECT_FALSE(std::filesystem::exists(dir.File("movie_final.avi")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("movie_low_oracle.dat")));
}

// A second run over movies made again under the same names decides as a run
// that never saw the old ones: the oracle file they left is measured again.
TEST_F(CliCreation, MoviesMadeAgainAreMeasuredAgainAndChosenAsAFreshRunChooses) {
  std::string oracleFile = dir.File("movie_low_oracle.dat");
  std::string stale = "The oracle file " + oracleFile +
                      " held the values of other movies; the oracle measures the new movies again.";
  std::string input = " --input " + Quote(original);
  std::string oracle = "oracle --json --low " + Quote(dir.File("movie_low.avi")) + " --fast " +
                       Quote(dir.File("movie_fast.avi")) + " --original " + Quote(original) +
                       " --oracle-file " + Quote(oracleFile);
  // An empty `compare` means the second command prints the decision itself; otherwise this command
  // is run after the movies are made, to get one.
  struct Case {
    const char* what;
    std::string first, second, compare;  // compare: the run whose result is compared
  };
  const std::string coarse = " --fast-codec msmpeg4:fourcc=DIV3:quality=31";
  const Case cases[] = {
      {"full, then full with other codecs",
       "full" + input + " --low-codec Low-Motion --fast-codec Fast-Motion",
       "full --json" + input + " --low-codec msmpeg4:fourcc=DIV3:quality=2" + coarse, ""},
      {"compress and oracle, then compress with other codecs and oracle",
       "compress" + input + " --low-codec Low-Motion --fast-codec Fast-Motion",
       "compress" + input + " --low-codec msmpeg4:fourcc=DIV3:quality=2" + coarse, oracle},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CliResult first = RunCli(c.first);
    ASSERT_EQ(first.exitCode, 0) << first.err;
    // Leaves the old movies' values in the oracle file, for the next step to make stale. Its
    // messages are not checked, because files of the previous case may still lie in the folder.
    if (!c.compare.empty()) {
      ASSERT_EQ(RunCli(c.compare).exitCode, 0);
    }
    CliResult second = RunCli(c.second);
    ASSERT_EQ(second.exitCode, 0) << second.err;
    if (!c.compare.empty()) second = RunCli(c.compare);
    ASSERT_EQ(second.exitCode, 0) << second.err;
    size_t told = second.err.find(stale);
    ASSERT_NE(told, std::string::npos) << second.err;
    EXPECT_EQ(second.err.find(stale, told + 1), std::string::npos) << "told once";

    // Read before the file goes, since the fresh run writes a new one under the same name. The
    // .metrics file goes too, so nothing measured earlier is left beside it; `remove` accepts a
    // file that is absent.
    std::vector<uint8_t> values = test::ReadFileBytes(oracleFile);
    std::filesystem::remove(oracleFile);
    std::filesystem::remove(oracleFile + ".metrics");
    // For `full` this makes the same movies once more; in the other case the movies stay and the
    // oracle alone runs again.
    CliResult fresh = RunCli(c.compare.empty() ? c.second : c.compare);
    ASSERT_EQ(fresh.exitCode, 0) << fresh.err;
    EXPECT_EQ(second.out, fresh.out);
    EXPECT_EQ(test::ReadFileBytes(oracleFile), values);
    EXPECT_EQ(fresh.err.find(stale), std::string::npos);
  }
}

// Unchanged movies keep their oracle file and decode nothing: pictures of the
// original changed in place, its size, time and index as they were, would
// change every value measured from them.
TEST_F(CliCreation, UnchangedMoviesReuseTheOracleFileWithoutDecoding) {
  CliResult r = RunCli("compress --input " + Quote(original) +
                       " --low-codec Low-Motion --fast-codec Fast-Motion");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::string oracle = "oracle --json --metric psnr --low " + Quote(dir.File("movie_low.avi")) +
                       " --fast " + Quote(dir.File("movie_fast.avi")) + " --original " +
                       Quote(original);
  CliResult first = RunCli(oracle);
  ASSERT_EQ(first.exitCode, 0) << first.err;
  std::vector<uint8_t> values = test::ReadFileBytes(dir.File("movie_low_oracle.dat"));

  // Taken before the file is rewritten, because writing sets a new time.
  auto written = std::filesystem::last_write_time(original);
  std::vector<uint8_t> bytes = test::ReadFileBytes(original);
  // A copy made before any change, so the searches run on the original content while `bytes` is
  // being inverted.
  std::string text(bytes.begin(), bytes.end());
  // The first 30 frames of the movi list, each inverted between its chunk header and its end.
  size_t at = text.find("00dc", text.find("movi"));
  for (int n = 0; n < 30 && at != std::string::npos && at + 8 <= bytes.size(); ++n) {
    // The size follows the four-letter id, lowest byte first: 00 24 00 00 gives 0x24 << 8, or
    // 9216. The top byte is widened before its shift because 0x80 << 24 does not fit an int.
    size_t size =
        bytes[at + 4] | bytes[at + 5] << 8 | bytes[at + 6] << 16 | size_t(bytes[at + 7]) << 24;
    // Inverting keeps the length, and id and size stay untouched, so the chunk still sits where
    // the index says.
    for (size_t k = at + 8; k < at + 8 + size && k < bytes.size(); ++k) bytes[k] ^= 0xff;
    // Going on after the data keeps a chance "00dc" within a picture from being taken for a
    // header.
    at = text.find("00dc", at + 8 + size);
  }
  test::WriteFileBytes(original, bytes);
  std::filesystem::last_write_time(original, written);

  CliResult again = RunCli(oracle);
  ASSERT_EQ(again.exitCode, 0) << again.err;
  EXPECT_EQ(again.out, first.out);
  EXPECT_EQ(again.err, "");
  EXPECT_EQ(test::ReadFileBytes(dir.File("movie_low_oracle.dat")), values);
  // The same movies told apart by nothing but their pictures: measured, they differ.
  std::filesystem::remove(dir.File("movie_low_oracle.dat"));
  CliResult fresh = RunCli(oracle);
  ASSERT_EQ(fresh.exitCode, 0) << fresh.err;
  // Without this check, the equal results above could also mean that the inversion has no effect
  // on what is measured.
  EXPECT_NE(fresh.out, first.out);
}

TEST_F(CliCreation, AnOriginalWithoutVideoCannotBeCompressed) {
  std::string sound = dir.File("sound.avi");
  test::Ffmpeg("-f lavfi -i sine -t 1 -c:a pcm_s16le " + Quote(sound));
  CliResult r = RunCli("compress --input " + Quote(sound) +
                       " --low-codec Low-Motion --fast-codec Fast-Motion");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("has no video stream"), std::string::npos) << r.err;
}

// Needs no movie, so it is a plain TEST without the fixture's folder and original.
TEST(CliCodecs, ListsTheEncodersAndBothPresets) {
  CliResult r = RunCli("codecs");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  for (const char* text : {"msmpeg4", "Low-Motion", "Fast-Motion", "DIV3"}) {
    EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n" << r.out;
  }
}

}  // namespace
}  // namespace zembrel
