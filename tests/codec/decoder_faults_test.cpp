// Damaged, dropped and impossible frames: clear errors, and decoding goes on.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "avi/fourcc.h"
#include "codec/frame_decoder.h"
#include "support/codec_support.h"

namespace zembrel {
namespace {

using test::Ffmpeg;
using test::Quote;

// Encodes short test movies with ffmpeg, spoils or empties some of their frames in memory and
// checks what FrameDecoder gives back, picture or error text. MakeMovie keeps the packets beside
// ffmpeg's decoded pictures; a MemoryFrameSource takes the edits, and a decoder opened on it is
// then asked for frames by number. Results are compared as bitmap rows, Pixels for the decoder's
// and Rows for ffmpeg's. The source also counts reads, which shows where decoding began. A test
// that inserts a frame must map frame numbers back to picture numbers, as the expected pictures
// keep the movie's own numbering.
constexpr int kWidth = 64;
// The same 64x48 stands in MakeMovie's ffmpeg command, so change them together. A row of 64 pixels
// takes 192 bytes, already a multiple of 4, so these movies have no row padding.
constexpr int kHeight = 48;

// A 50-frame movie with key frames at 0, 12, 24, 36, 48, its frames in memory,
// and ffmpeg's pictures of it.
struct Movie {
  test::ProbedMovie probed;
  std::vector<std::vector<uint8_t>> expected;
};

Movie MakeMovie(const test::TempDir& dir, const std::string& encode) {
  std::string path = dir.File("movie.avi");
  Ffmpeg("-f lavfi -i testsrc=size=64x48:rate=25 -t 2 " + encode + " " + Quote(path));
  Movie movie;
  movie.probed = test::ProbeMovie(path);
  movie.expected = test::FfmpegBgr24(path, kWidth, kHeight);
  return movie;
}

std::vector<uint8_t> Rows(const Movie& movie, int64_t picture) {
  return test::ToDibRows(movie.expected.at(size_t(picture)), kWidth, kHeight, 3);
}

std::vector<uint8_t> Pixels(Result<std::span<const uint8_t>>& frame) {
  std::span<const uint8_t> p = test::DibPixels(*frame);
  return std::vector<uint8_t>(p.begin(), p.end());
}

// A function that returns a value cannot use ASSERT_TRUE, so a failed open is recorded and null
// returned; callers must assert the pointer before using it.
std::unique_ptr<FrameDecoder> OpenOrFail(const test::ProbedMovie& movie,
                                         const FrameSource& source) {
  auto decoder = FrameDecoder::Open(movie.info, movie.format, source);
  EXPECT_TRUE(decoder.ok()) << decoder.message();
  return decoder ? std::move(*decoder) : nullptr;
}

std::vector<uint8_t> RandomBytes(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(size);
  for (uint8_t& b : bytes) b = uint8_t(random());
  return bytes;
}

struct Codec {
  const char* name;
  const char* encode;
  bool damageSkipped = false;  // the decoder drops undecodable data silently
};

class DecoderFaults : public ::testing::TestWithParam<Codec> {
 protected:
  void SetUp() override { movie_ = MakeMovie(dir_, GetParam().encode); }
  // The checks are methods because a failed ASSERT_ returns from the function it stands in: one
  // check ends early and the test still runs the next.
  void DamagedFrame();
  void DamagedKeyFrame();
  void InsertedDroppedFrame();
  void DroppedFrameAfterAJump();
  test::TempDir dir_;
  Movie movie_;
};

// Bytes the decoder rejects: random, after a first byte that makes an invalid
// DIV3 picture type (DIV3 takes half of all random frames as pictures).
std::vector<uint8_t> Damage(size_t size, unsigned seed) {
  std::vector<uint8_t> bytes = RandomBytes(size, seed);
  bytes[0] = 0xFF;
  return bytes;
}

void DecoderFaults::DamagedFrame() {
  test::MemoryFrameSource source(movie_.probed);
  source.frame(5) = Damage(300, 5);
  auto decoder = OpenOrFail(movie_.probed, source);
  ASSERT_TRUE(decoder);
  auto before = decoder->GetFrame(4);
  ASSERT_TRUE(before.ok()) << before.message();
  EXPECT_EQ(Pixels(before), Rows(movie_, 4));
  auto damaged = decoder->GetFrame(5);
  if (GetParam().damageSkipped) {
    // The decoder passes over the bytes (and the B-frame packed with them)
    // without a word: some earlier picture shows.
    ASSERT_TRUE(damaged.ok()) << damaged.message();
  } else {
    ASSERT_FALSE(damaged.ok());
    EXPECT_NE(damaged.message().find("frame 5"), std::string::npos) << damaged.message();
    std::string fourcc = FourCCToText(ParseBitmapInfoHeader(movie_.probed.format)->compression);
    EXPECT_NE(damaged.message().find(fourcc), std::string::npos) << damaged.message();
  }
  // None of these needs frame 5: 12 is a key frame, 13 follows it, 4 is reached again from key
  // frame 0, and 30 is reached from 24. A decoder left upset by the failure would get them wrong.
  for (int64_t n : {12, 13, 4, 30}) {
    auto frame = decoder->GetFrame(n);
    ASSERT_TRUE(frame.ok()) << n << ": " << frame.message();
    EXPECT_EQ(Pixels(frame), Rows(movie_, n)) << "frame " << n;
  }
}

void DecoderFaults::DamagedKeyFrame() {
  if (GetParam().damageSkipped) return;  // the decoder skips damaged data silently
  test::MemoryFrameSource source(movie_.probed);
  source.frame(12) = Damage(source.frame(12).size(), 12);
  auto decoder = OpenOrFail(movie_.probed, source);
  ASSERT_TRUE(decoder);
  auto damaged = decoder->GetFrame(12);
  ASSERT_FALSE(damaged.ok());
  EXPECT_NE(damaged.message().find("frame 12"), std::string::npos) << damaged.message();
  auto after = decoder->GetFrame(13);
  // Where frame 13 is predicted from 12, it must fail too and blame frame 12, not itself. In
  // Motion JPEG every frame is a key frame, so the call gives 13 and the picture must be right.
  if (source.KeyFrameAtOrBefore(13) == 12) {
    ASSERT_FALSE(after.ok());
    EXPECT_NE(after.message().find("frame 12"), std::string::npos) << after.message();
  } else {
    ASSERT_TRUE(after.ok()) << "intra-only: frame 13 stands alone: " << after.message();
    EXPECT_EQ(Pixels(after), Rows(movie_, 13));
  }
  auto next = decoder->GetFrame(24);
  ASSERT_TRUE(next.ok()) << next.message();
  EXPECT_EQ(Pixels(next), Rows(movie_, 24));
}

// A dropped frame (no bytes) shows the picture before it: insert one after
// frame 20, so frame n > 21 is picture n - 1.
void DecoderFaults::InsertedDroppedFrame() {
  test::MemoryFrameSource original(movie_.probed);
  test::MemoryFrameSource source;
  // Element n is the picture frame n must show: 0 to 20, 20 again, then 21 to 49, 51 in all. Frame
  // 22, for example, shows picture 21.
  std::vector<int64_t> picture;
  for (int64_t i = 0; i < original.FrameCount(); ++i) {
    source.Add(original.frame(i), movie_.probed.packets[size_t(i)].key);
    picture.push_back(i);
    if (i == 20) {
      source.Add({}, false);
      picture.push_back(20);
    }
  }
  for (bool shuffled : {false, true}) {
    SCOPED_TRACE(shuffled ? "shuffled" : "sequential");
    auto decoder = OpenOrFail(movie_.probed, source);
    ASSERT_TRUE(decoder);
    std::vector<int64_t> order(picture.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = int64_t(i);
    if (shuffled) std::shuffle(order.begin(), order.end(), std::mt19937(99));
    for (int64_t n : order) {
      auto frame = decoder->GetFrame(n);
      ASSERT_TRUE(frame.ok()) << n << ": " << frame.message();
      EXPECT_EQ(Pixels(frame), Rows(movie_, picture[size_t(n)])) << "frame " << n;
    }
  }
}

void DecoderFaults::DroppedFrameAfterAJump() {
  test::MemoryFrameSource original(movie_.probed);
  test::MemoryFrameSource source;
  for (int64_t i = 0; i < original.FrameCount(); ++i) {
    source.Add(original.frame(i), movie_.probed.packets[size_t(i)].key);
    if (i == 30) source.Add({}, false);
  }
  auto decoder = OpenOrFail(movie_.probed, source);
  ASSERT_TRUE(decoder);
  // Frame 31 is the empty one and the first this decoder is asked for, so it holds no picture to
  // repeat: it has to start at a key frame and decode up to frame 30.
  auto frame = decoder->GetFrame(31);
  ASSERT_TRUE(frame.ok()) << frame.message();
  EXPECT_EQ(Pixels(frame), Rows(movie_, 30));
}

// Two tests per movie keep the ffmpeg runs few.
TEST_P(DecoderFaults, DamagedFramesFailAndDecodingGoesOn) {
  {
    SCOPED_TRACE("damaged frame");
    DamagedFrame();
  }
  {
    SCOPED_TRACE("damaged key frame");
    DamagedKeyFrame();
  }
}

TEST_P(DecoderFaults, DroppedFramesRepeatThePictureBefore) {
  {
    SCOPED_TRACE("inserted dropped frame");
    InsertedDroppedFrame();
  }
  {
    SCOPED_TRACE("dropped frame after a jump");
    DroppedFrameAfterAJump();
  }
}

// Except for the libxvid movie, none has B-frames, so packet n holds picture n and damage to it
// can be pinned to one frame number; x264 would add B-frames by default, hence -bf 0. Motion JPEG
// has no predicted frames, whatever -g says: all its frames are key frames.
INSTANTIATE_TEST_SUITE_P(
    Codecs, DecoderFaults,
    ::testing::Values(Codec{"div3", "-c:v msmpeg4 -vtag DIV3 -g 12"},
                      Codec{"xvid", "-c:v mpeg4 -vtag XVID -g 12"},
                      Codec{"xvid_packed_bf", "-c:v libxvid -bf 2 -g 12 -flags +cgop", true},
                      Codec{"h264", "-c:v libx264 -bf 0 -g 12 -vtag H264"},
                      Codec{"mjpg", "-c:v mjpeg -vtag MJPG -g 12"}),
    [](const ::testing::TestParamInfo<Codec>& info) { return std::string(info.param.name); });

// What decoding frame n gave: its rows, or the failure's text.
struct Outcome {
  bool ok = false;
  std::vector<uint8_t> rows;
  std::string message;
  // Two failures are equal when their texts match as well, so the error must not depend on how the
  // frame was reached.
  bool operator==(const Outcome&) const = default;
};

Outcome Decode(FrameDecoder& decoder, int64_t n) {
  auto frame = decoder.GetFrame(n);
  if (!frame.ok()) return {false, {}, frame.message()};
  return {true, Pixels(frame), ""};
}

// Key frame 24 damaged: MPEG-4 conceals the damage and says so, DIV3 skips
// the extension header it finds too long, which sets the rounding of the
// frames after it. Read in order from frame 0, jumped to, or reached after a
// jump from elsewhere, frames 24..35 come out alike; MPEG-4's fail, each
// naming frame 24, and the next key frame decodes again.
TEST(DecoderDamagedKeyFrame, FramesFromItAreTheSameWhateverWasDecodedBefore) {
  struct Case {
    const char* name;
    const char* encode;
    // Bytes from, from + every, from + 2 * every and so on are overwritten: 40, 49, 58 for div3.
    // The bytes before from stay as encoded.
    size_t from, every;
    bool told;
  } cases[] = {
      {"div3", "-c:v msmpeg4 -vtag DIV3 -g 12", 40, 9, false},
      {"xvid", "-c:v mpeg4 -vtag XVID -g 12", 200, 7, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    Movie movie = MakeMovie(dir, c.encode);
    test::MemoryFrameSource source(movie.probed);
    ASSERT_EQ(source.KeyFrameAtOrBefore(24), 24);
    std::vector<uint8_t>& key = source.frame(24);
    // A shorter packet would pass through the loop below undamaged and the test would prove
    // nothing.
    ASSERT_GT(key.size(), c.from);
    std::mt19937 random(24);
    for (size_t i = c.from; i < key.size(); i += c.every) key[i] = uint8_t(random());
    // Three pasts for the same frames: 0 to 23 decoded before, nothing decoded before, and 40 to
    // 43 decoded before.
    auto inOrder = OpenOrFail(movie.probed, source);
    auto jumped = OpenOrFail(movie.probed, source);
    auto fromElsewhere = OpenOrFail(movie.probed, source);
    ASSERT_TRUE(inOrder && jumped && fromElsewhere);
    for (int64_t n = 0; n < 24; ++n) Decode(*inOrder, n);
    for (int64_t n = 40; n < 44; ++n) Decode(*fromElsewhere, n);
    // Frames 24 to 35 hang on the damaged key frame; 36 is the next key frame and must decode in
    // both cases. The decoders are compared with each other, as ffmpeg's pictures are of the
    // undamaged movie.
    for (int64_t n = 24; n < 37; ++n) {
      SCOPED_TRACE(n);
      Outcome expected = Decode(*inOrder, n);
      EXPECT_EQ(Decode(*jumped, n), expected);
      EXPECT_EQ(Decode(*fromElsewhere, n), expected);
      bool damaged = c.told && n < 36;
      EXPECT_EQ(expected.ok, !damaged) << expected.message;
      if (damaged) {
        EXPECT_NE(expected.message.find("frame 24: the picture is damaged"), std::string::npos)
            << expected.message;
      }
    }
  }
}

// Decoding work: the kept frame costs nothing, the next one frame, a jump
// starts at the key frame before it.
class DecoderWork : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new test::TempDir;
    shared_ = new Movie(MakeMovie(*dir_, "-c:v msmpeg4 -vtag DIV3 -g 12"));
  }
  static void TearDownTestSuite() {
    delete shared_;
    delete dir_;
  }
  void SetUp() override { movie_ = *shared_; }
  static test::TempDir* dir_;
  static Movie* shared_;
  Movie movie_;
};

test::TempDir* DecoderWork::dir_ = nullptr;
Movie* DecoderWork::shared_ = nullptr;

TEST_F(DecoderWork, ReadsOnlyWhatTheRequestNeeds) {
  test::MemoryFrameSource source(movie_.probed);
  auto decoder = OpenOrFail(movie_.probed, source);
  ASSERT_TRUE(decoder);
  struct Step {
    int64_t frame;
    int64_t reads;
  };
  // The steps share one decoder, so their order matters. From key frame 24, frame 30 takes 7 reads
  // (24 to 30); 33 after 31 takes 2; going back to 29 starts again at 24 and takes 6. For 47 after
  // 40 decoding goes on with 7 reads, where a start at key frame 36 would take 12.
  for (Step step : {Step{30, 7}, Step{30, 0}, Step{31, 1}, Step{33, 2}, Step{29, 6}, Step{5, 6},
                    Step{40, 5}, Step{47, 7}, Step{48, 1}, Step{49, 1}, Step{49, 0}}) {
    int64_t before = source.reads();
    auto frame = decoder->GetFrame(step.frame);
    ASSERT_TRUE(frame.ok()) << frame.message();
    EXPECT_EQ(source.reads() - before, step.reads) << "frame " << step.frame;
    EXPECT_EQ(Pixels(frame), Rows(movie_, step.frame)) << "frame " << step.frame;
  }
}

TEST_F(DecoderWork, FrameOutsideTheStreamIsAnError) {
  test::MemoryFrameSource source(movie_.probed);
  auto decoder = OpenOrFail(movie_.probed, source);
  ASSERT_TRUE(decoder);
  // Just before the first, just past the last, and a number whose low 32 bits are all zero: cut to
  // 32 bits it would pass for frame 0.
  for (int64_t n : {int64_t(-1), int64_t(50), int64_t(1) << 40}) {
    auto frame = decoder->GetFrame(n);
    ASSERT_FALSE(frame.ok()) << n;
    EXPECT_NE(frame.message().find("frame " + std::to_string(n)), std::string::npos)
        << frame.message();
  }
  EXPECT_TRUE(decoder->GetFrame(49).ok());
}

TEST_F(DecoderWork, DroppedFirstFrameHasNoPicture) {
  test::MemoryFrameSource source;
  // There is no earlier picture to repeat, so asking for frame 0 must fail. The movie's first key
  // frame follows as frame 1 and shows picture 0.
  source.Add({}, true);
  test::MemoryFrameSource original(movie_.probed);
  source.Add(original.frame(0), true);
  auto decoder = OpenOrFail(movie_.probed, source);
  ASSERT_TRUE(decoder);
  auto frame = decoder->GetFrame(0);
  ASSERT_FALSE(frame.ok());
  EXPECT_NE(frame.message().find("frame 0"), std::string::npos) << frame.message();
  auto next = decoder->GetFrame(1);
  ASSERT_TRUE(next.ok()) << next.message();
  EXPECT_EQ(Pixels(next), Rows(movie_, 0));
}

// An empty frame marked key gives no start: decoding begins at the key frame
// before it.
TEST_F(DecoderWork, DroppedKeyFrameDecodesFromTheKeyFrameBefore) {
  test::MemoryFrameSource source(movie_.probed);
  source.frame(12).clear();
  auto decoder = OpenOrFail(movie_.probed, source);
  ASSERT_TRUE(decoder);
  auto frame = decoder->GetFrame(12);
  ASSERT_TRUE(frame.ok()) << frame.message();
  EXPECT_EQ(Pixels(frame), Rows(movie_, 11));
  EXPECT_EQ(source.reads(), 13 + 1);  // the empty frame first, then 0..12
}

TEST_F(DecoderWork, FourCCMatchesWithoutCaseAndFallsBackToTheHandler) {
  test::MemoryFrameSource source(movie_.probed);
  struct Case {
    const char* compression;
    const char* handler;
  };
  // All four open the same DIV3 data: by a code in lower case, by a second code in mixed case with
  // no handler, by the handler when the compression code is unknown, and by the compression code
  // when the handler is unknown.
  for (Case c :
       {Case{"div3", "DIV3"}, Case{"Mp43", ""}, Case{"ABCD", "DIV3"}, Case{"DIV4", "XXXX"}}) {
    SCOPED_TRACE(c.compression);
    std::vector<uint8_t> format = movie_.probed.format;
    uint32_t code = TextToFourCC(c.compression);
    // Offset 16 of a BITMAPINFOHEADER is its compression field. The format is a copy, so the movie
    // keeps its own code for the next case.
    std::memcpy(&format[16], &code, 4);
    AviStreamInfo info = movie_.probed.info;
    info.fccHandler = *c.handler ? TextToFourCC(c.handler) : 0;
    auto decoder = FrameDecoder::Open(info, format, source);
    ASSERT_TRUE(decoder.ok()) << decoder.message();
    auto frame = (*decoder)->GetFrame(14);
    ASSERT_TRUE(frame.ok()) << frame.message();
    EXPECT_EQ(Pixels(frame), Rows(movie_, 14));
  }
}

}  // namespace
}  // namespace zembrel
