// Originals in other containers, read through the demuxer, decode to ffmpeg's
// pictures in presentation order (`-vsync passthrough`), read in order and
// after jumps, forward and back, on decoders of their own.

#include "codec/demuxed_movie.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>

#include "support/codec_support.h"

namespace zembrel {
namespace {

using test::Ffmpeg;
using test::Quote;

// Encodes movies with ffmpeg into MP4, MOV, Matroska and WebM files, opens them as a DemuxedMovie
// and compares what it decodes with what ffmpeg itself writes for the same file. The order is
// fixed: open the movie, take a frame source from it, then open a decoder on that source, which
// has to stay alive as long as the decoder. Picture counts are asserted before pictures are
// compared, since the expected ones are indexed by frame number without a bounds check. Further
// tests cover uneven frame times, checked against ffmpeg's fps filter, turned pictures, and a time
// stamp far out of line.
constexpr int kWidth = 160;
constexpr int kHeight = 120;

struct ContainerCase {
  const char* name;
  const char* file;     // output name: its extension picks the container
  const char* encode;   // ffmpeg output options
  const char* encoder;  // skipped when this ffmpeg lacks it
};

// The pipeline's exit code is grep's, so what counts is the heading ffmpeg prints for an encoder
// it has. The space after the name keeps a longer name with the same beginning from matching.
bool HasEncoder(const std::string& name) {
  return test::Run("ffmpeg -hide_banner -h encoder=" + name + " 2>&1 | grep -q 'Encoder " + name +
                   " '")
             .exitCode == 0;
}

// ffmpeg's own pictures of `path`, as bgr24 bitmap rows, every decoded one.
std::vector<std::vector<uint8_t>> PassthroughPictures(const std::string& path) {
  std::string raw = path + ".bgr24";
  // Without passthrough ffmpeg could repeat or drop pictures to keep a constant rate, and the
  // count would no longer be that of the decoded pictures.
  Ffmpeg("-i " + Quote(path) + " -vsync passthrough -f rawvideo -pix_fmt bgr24 " + Quote(raw));
  std::vector<uint8_t> bytes = test::ReadFileBytes(raw);
  size_t frameBytes = size_t(kWidth) * kHeight * 3;
  std::vector<std::vector<uint8_t>> pictures;
  for (size_t at = 0; at + frameBytes <= bytes.size(); at += frameBytes) {
    pictures.push_back(
        test::ToDibRows(std::span(bytes).subspan(at, frameBytes), kWidth, kHeight, 3));
  }
  return pictures;
}

class DemuxedMovieMatchesFfmpeg : public ::testing::TestWithParam<ContainerCase> {
 protected:
  void SetUp() override {
    const ContainerCase& c = GetParam();
    if (!HasEncoder(c.encoder)) GTEST_SKIP() << "no " << c.encoder << " encoder";
    // Two seconds of the first pattern and one of the second at 25 frames a second make 75 frames,
    // with the cut at frame 50.
    path_ = dir_.File(c.file);
    // A scene cut halfway gives the encoders a key frame of their own choosing.
    Ffmpeg(
        "-f lavfi -i testsrc2=size=160x120:rate=25:duration=2 -t 1 -f lavfi -i "
        "mandelbrot=size=160x120:rate=25 -filter_complex '[0][1]concat' " +
        std::string(c.encode) + " " + Quote(path_));
    auto movie = DemuxedMovie::Open(path_);
    ASSERT_TRUE(movie.ok()) << movie.message();
    movie_ = *movie;
    expected_ = PassthroughPictures(path_);
  }

  std::unique_ptr<FrameDecoder> NewDecoder() {
    auto source = movie_->NewFrameSource();
    EXPECT_TRUE(source.ok()) << source.message();
    if (!source.ok()) return nullptr;
    // The fixture keeps the source because the decoder is opened on a reference to it. The test's
    // decoders are locals and go before the fixture's members do; the unique_ptr keeps a source in
    // place when the vector grows.
    sources_.push_back(std::move(*source));
    auto decoder = movie_->OpenDecoder(*sources_.back());
    EXPECT_TRUE(decoder.ok()) << decoder.message();
    return decoder.ok() ? std::move(*decoder) : nullptr;
  }

  void ExpectFrame(FrameDecoder& decoder, int64_t n) {
    auto dib = decoder.GetFrame(n);
    ASSERT_TRUE(dib.ok()) << "frame " << n << ": " << dib.message();
    std::span<const uint8_t> pixels = test::DibPixels(*dib);
    const std::vector<uint8_t>& want = expected_[size_t(n)];
    ASSERT_EQ(pixels.size(), want.size());
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), want.begin()))
        << GetParam().name << ": frame " << n << " differs (PSNR " << test::Psnr(pixels, want)
        << " dB)";
  }

  test::TempDir dir_;
  std::string path_;
  std::shared_ptr<const DemuxedMovie> movie_;
  std::vector<std::vector<uint8_t>> expected_;
  std::vector<std::unique_ptr<FrameSource>> sources_;
};

TEST_P(DemuxedMovieMatchesFfmpeg, EveryPictureInOrderAndAfterJumps) {
  ASSERT_EQ(movie_->FrameCount(), int64_t(expected_.size()));
  EXPECT_EQ(movie_->width(), kWidth);
  EXPECT_EQ(movie_->height(), kHeight);
  EXPECT_EQ(movie_->rate() / movie_->scale(), 25u);
  EXPECT_EQ(movie_->KeyAtOrBefore(0), 0);

  auto inOrder = NewDecoder();
  ASSERT_TRUE(inOrder);
  for (int64_t n = 0; n < movie_->FrameCount(); ++n) ExpectFrame(*inOrder, n);

  // Random frames, the frames around every start and key, and back again.
  std::vector<int64_t> jumps;
  std::mt19937 random(23);
  for (int i = 0; i < 24; ++i) jumps.push_back(int64_t(random() % uint64_t(movie_->FrameCount())));
  // Goes from key frame to key frame until KeyAtOrAfter finds none and returns a negative number;
  // the frames beside a key are where a wrong start or wrong order would show.
  for (int64_t key = 0; key >= 0; key = movie_->KeyAtOrAfter(key + 1)) {
    for (int64_t n : {key - 1, key, key + 1, key + 2})
      if (n >= 0 && n < movie_->FrameCount()) jumps.push_back(n);
  }
  jumps.push_back(movie_->FrameCount() - 1);
  jumps.push_back(0);
  auto jumping = NewDecoder();
  ASSERT_TRUE(jumping);
  for (int64_t n : jumps) ExpectFrame(*jumping, n);
  // Reversed, the forward jumps become backward ones. The list ended with frame 0, so this pass
  // begins by asking for the frame just shown.
  std::reverse(jumps.begin(), jumps.end());
  for (int64_t n : jumps) ExpectFrame(*jumping, n);
}

// Decoding starts only where the pictures need nothing before it: from each
// start, decoding on gives the sequential pictures (checked above), and a
// movie with B-frames has its starts at key frames.
TEST_P(DemuxedMovieMatchesFfmpeg, StartsAreKeyFrames) {
  for (int64_t n = 0; n < movie_->FrameCount(); ++n) {
    int64_t start = movie_->DecodeStartFor(n).frame;
    ASSERT_LE(start, n);
    if (start > 0) {
      EXPECT_TRUE(movie_->Packet(start).key) << n;
    }
  }
}

// Together these cover reordered B-frames, open GOPs, and codecs in which every frame is a key
// frame (Motion JPEG, ProRes). Names become test names and must differ; file names may repeat, as
// each test has its own directory.
const ContainerCase kContainers[] = {
    {"mp4_h264_bframes", "m.mp4", "-c:v libx264 -bf 3 -g 24 -keyint_min 6 -pix_fmt yuv420p",
     "libx264"},
    {"mkv_h264_open_gop", "m.mkv",
     "-c:v libx264 -bf 3 -g 24 -x264-params open-gop=1 -pix_fmt yuv420p", "libx264"},
    {"mp4_hevc", "m.mp4", "-c:v libx265 -x265-params bframes=3:keyint=24:log-level=error",
     "libx265"},
    {"mkv_ffv1", "m.mkv", "-c:v ffv1 -g 10", "ffv1"},
    {"mkv_vp9", "m.mkv", "-c:v libvpx-vp9 -g 24 -deadline realtime -cpu-used 8 -b:v 300k",
     "libvpx-vp9"},
    {"webm_vp9", "m.webm", "-c:v libvpx-vp9 -g 20 -deadline realtime -cpu-used 8 -b:v 300k",
     "libvpx-vp9"},
    {"mov_mjpeg", "m.mov", "-c:v mjpeg -q:v 4", "mjpeg"},
    {"mov_prores", "m.mov", "-c:v prores_ks -profile:v 0", "prores_ks"},
};

INSTANTIATE_TEST_SUITE_P(Containers, DemuxedMovieMatchesFfmpeg, ::testing::ValuesIn(kContainers),
                         [](const auto& info) { return std::string(info.param.name); });

// ffmpeg's own pictures of `path` at `fps`, and what its fps filter says it
// repeated and dropped.
struct FpsFilterResult {
  std::vector<std::vector<uint8_t>> pictures;
  // Here and below, -1 stands for a report not found, a value no true count can have.
  int64_t dropped = -1;
  int64_t repeated = -1;
};
FpsFilterResult FpsFilter(const std::string& path, int fps) {
  FpsFilterResult result;
  std::string raw = path + ".fps.bgr24";
  // The fps filter gives its counts at verbose level, on stderr, hence -v verbose and 2>&1.
  test::CommandResult r = test::Run("ffmpeg -nostdin -hide_banner -v verbose -y -i " + Quote(path) +
                                    " -vf fps=" + std::to_string(fps) +
                                    " -f rawvideo -pix_fmt bgr24 " + Quote(raw) + " 2>&1");
  EXPECT_EQ(r.exitCode, 0) << r.output;
  long long dropped = -1;
  long long repeated = -1;
  size_t at = r.output.find("frames dropped");
  if (at != std::string::npos) {
    // Steps back from the first match to the start of the phrase, as sscanf matches from the
    // beginning of its input; at a mismatch it stops and leaves the -1 values.
    size_t line = r.output.rfind("frames out;", at);
    std::sscanf(r.output.c_str() + line, "frames out; %lld frames dropped, %lld frames duplicated",
                &dropped, &repeated);
  }
  result.dropped = dropped;
  result.repeated = repeated;
  std::vector<uint8_t> bytes = test::ReadFileBytes(raw);
  size_t frameBytes = size_t(kWidth) * kHeight * 3;
  for (size_t a = 0; a + frameBytes <= bytes.size(); a += frameBytes)
    result.pictures.push_back(
        test::ToDibRows(std::span(bytes).subspan(a, frameBytes), kWidth, kHeight, 3));
  return result;
}

// A variable rate's pictures, and those of a rate that is no whole number,
// are taken at the whole rate nearest it as ffmpeg's fps filter takes them,
// in order and after jumps.
TEST(DemuxedMovieVariableRate, TakesThePicturesTheFpsFilterTakes) {
  // First: 30 frames at two slots each, then one slot each (frame 29 at slot 58, 30 at 60, 31 at
  // 61). Second: an extra half slot every third frame, and from frame 46 on a stretch by 0.3,
  // which makes a gap from slot 52.5 to 67.3. Third: an even 29.97 frames a second, long enough
  // for the 0.03 short of 30 to add up to about one frame (40 * 0.03 = 1.2).
  struct Timing {
    const char* input;
    const char* filter;
    // The 29.97 movie is not variable but is retimed all the same, as its rate is not whole.
    bool variable;
  } timings[] = {
      {"testsrc2=size=160x120:rate=30:duration=3",
       "-vf setpts='if(lt(N\\,30)\\,N*2\\,60+N-30)/30/TB' -vsync vfr", true},
      {"testsrc2=size=160x120:rate=30:duration=3",
       "-vf setpts='(N+floor(N/3)*0.5+if(gt(N\\,45)\\,N*0.3\\,0))/30/TB' -vsync vfr", true},
      {"testsrc2=size=160x120:rate=30000/1001:duration=40", "", false},
  };
  for (const Timing& timing : timings) {
    SCOPED_TRACE(timing.filter);
    test::TempDir dir;
    std::string path = dir.File("phone.mp4");
    Ffmpeg("-f lavfi -i " + std::string(timing.input) + " " + timing.filter +
           " -c:v libx264 -preset ultrafast -bf 2 -g 20 " + Quote(path));
    auto movie = DemuxedMovie::Open(path);
    ASSERT_TRUE(movie.ok()) << movie.message();
    const DemuxedMovie& m = **movie;
    EXPECT_EQ(m.variableRate(), timing.variable);
    ASSERT_TRUE(m.retimed());
    // With a scale of 1, rate() is itself the frames per second, the number the fps filter is
    // given next.
    EXPECT_EQ(m.scale(), 1u);
    FpsFilterResult expected = FpsFilter(path, int(m.rate()));
    ASSERT_EQ(m.ShownCount(), int64_t(expected.pictures.size()));
    EXPECT_EQ(m.repeated(), expected.repeated);
    EXPECT_EQ(m.dropped(), expected.dropped);

    auto source = m.NewFrameSource();
    ASSERT_TRUE(source.ok()) << source.message();
    auto decoder = m.OpenDecoder(**source);
    ASSERT_TRUE(decoder.ok()) << decoder.message();
    std::vector<int64_t> order;
    for (int64_t k = 0; k < m.ShownCount(); ++k) order.push_back(k);
    std::mt19937 random(5);
    for (int i = 0; i < 20; ++i) order.push_back(int64_t(random() % uint64_t(m.ShownCount())));
    for (int64_t k : order) {
      auto dib = (*decoder)->GetFrame(k);
      ASSERT_TRUE(dib.ok()) << dib.message();
      std::span<const uint8_t> pixels = test::DibPixels(*dib);
      const std::vector<uint8_t>& want = expected.pictures[size_t(k)];
      ASSERT_TRUE(std::equal(pixels.begin(), pixels.end(), want.begin(), want.end()))
          << "frame " << k;
      int64_t start = m.ShownDecodeStart(k);
      EXPECT_LE(start, k);
    }
  }
}

// A rotated phone movie's pictures, bitmap and planes, are those ffmpeg
// shows: turned as its display matrix asks.
TEST(DemuxedMovieRotation, TurnsThePicturesAsFfmpegDoes) {
  for (int rotate : {90, 180, 270}) {
    SCOPED_TRACE(rotate);
    test::TempDir dir;
    std::string made = dir.File("made.mp4");
    std::string path = dir.File("upright.mp4");
    Ffmpeg("-f lavfi -i testsrc2=size=96x64:rate=25:duration=1 -c:v libx264 -bf 2 " + Quote(made));
    // Copies the stream without encoding it again: the stored pictures stay 96x64 and just the
    // rotation mark is added, so the turning is left to whoever shows them.
    Ffmpeg("-i " + Quote(made) + " -c copy -metadata:s:v:0 rotate=" + std::to_string(rotate) + " " +
           Quote(path));
    auto movie = DemuxedMovie::Open(path);
    ASSERT_TRUE(movie.ok()) << movie.message();
    const DemuxedMovie& m = **movie;
    // A quarter turn swaps the sides: 96x64 shows as 64x96.
    bool quarter = rotate != 180;
    int width = quarter ? 64 : 96;
    int height = quarter ? 96 : 64;
    EXPECT_EQ(m.width(), width);
    EXPECT_EQ(m.height(), height);
    EXPECT_NE(m.rotation(), 0);

    std::string bgr = dir.File("shown.bgr24");
    std::string yuv = dir.File("shown.yuv");
    // ffmpeg turns pictures by itself when it decodes, so both raw files hold them already turned.
    Ffmpeg("-i " + Quote(path) + " -f rawvideo -pix_fmt bgr24 " + Quote(bgr));
    Ffmpeg("-i " + Quote(path) + " -f rawvideo -pix_fmt yuv420p " + Quote(yuv));
    std::vector<uint8_t> pictures = test::ReadFileBytes(bgr);
    std::vector<uint8_t> planes = test::ReadFileBytes(yuv);
    size_t frameBytes = size_t(width) * size_t(height) * 3;
    size_t planeBytes = size_t(width) * size_t(height) * 3 / 2;
    ASSERT_EQ(pictures.size(), frameBytes * 25);
    ASSERT_EQ(planes.size(), planeBytes * 25);

    auto source = m.NewFrameSource();
    ASSERT_TRUE(source.ok()) << source.message();
    auto decoder = m.OpenDecoder(**source);
    ASSERT_TRUE(decoder.ok()) << decoder.message();
    EXPECT_EQ((*decoder)->OutputHeader().width, width);
    for (int64_t n : {0, 1, 7, 24, 3}) {
      auto dib = (*decoder)->GetFrame(n);
      ASSERT_TRUE(dib.ok()) << dib.message();
      std::vector<uint8_t> want = test::ToDibRows(
          std::span(pictures).subspan(size_t(n) * frameBytes, frameBytes), width, height, 3);
      std::span<const uint8_t> got = test::DibPixels(*dib);
      EXPECT_TRUE(std::equal(got.begin(), got.end(), want.begin(), want.end())) << "frame " << n;
      YuvPicture picture;
      ASSERT_TRUE((*decoder)->CopyPlanes(n, picture));
      // ffmpeg's planes lie row after row with no gaps, so this pointer moves on by a plane's
      // width per row, while the decoded picture is stepped by its stride, which may be wider.
      const uint8_t* expected = planes.data() + size_t(n) * planeBytes;
      for (int plane = 0; plane < 3; ++plane) {
        for (int y = 0; y < picture.PlaneHeight(plane); ++y) {
          const uint8_t* row = picture.Data(plane) + ptrdiff_t(y) * picture.Stride(plane);
          ASSERT_TRUE(std::equal(row, row + picture.PlaneWidth(plane), expected))
              << "frame " << n << " plane " << plane << " row " << y;
          expected += picture.PlaneWidth(plane);
        }
      }
    }
  }
}

// Times that leap hours ahead (a damaged or hostile file) make no frame for
// every slot in between: the pictures stay one for one.
TEST(DemuxedMovieVariableRate, ALeapOfHoursKeepsThePicturesOneForOne) {
  // Frame 49, the last of 50, gets the time 1e9 / 25 = 40,000,000 seconds, over 460 days on.
  // Filling the gap at 25 frames a second would take about a thousand million frames.
  test::TempDir dir;
  std::string path = dir.File("leap.mkv");
  Ffmpeg(
      "-f lavfi -i testsrc2=size=64x48:rate=25:duration=2 -vf "
      "setpts='if(eq(N\\,49)\\,1e9\\,N)/25/TB' -vsync vfr -c:v libx264 " +
      Quote(path));
  auto movie = DemuxedMovie::Open(path);
  ASSERT_TRUE(movie.ok()) << movie.message();
  EXPECT_TRUE((*movie)->variableRate());
  // The rate counts as variable and yet no new timing is made, so the 50 shown frames are the 50
  // stored ones.
  EXPECT_FALSE((*movie)->retimed());
  EXPECT_EQ((*movie)->ShownCount(), 50);
}
}  // namespace
}  // namespace zembrel
