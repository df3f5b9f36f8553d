// Encoders give one sample per frame, key frames exactly where asked, and
// samples that decode back to the input.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <thread>

#include "avi/fourcc.h"
#include "codec/frame_decoder.h"
#include "codec/frame_encoder.h"
#include "support/codec_support.h"

namespace zembrel {
namespace {

using test::Ffmpeg;
using test::Quote;

// Feeds generated pictures to FrameEncoder and judges the samples by their key flags, by the
// format that goes with them and by what FrameDecoder or ffmpeg makes of them. Options are parsed
// first, then an encoder is opened for one input header, then frames go in one by one in display
// order. The Encoder fixture does this for each table entry before each test body, so its tests
// only inspect the finished samples. The tests after it open encoders of their own for scene cuts,
// raw streams, input conversion, refusals and pictures shared between two encoders.
constexpr int kFrames = 50;

// testsrc pictures in the pixel format asked, as bottom-up bitmap rows.
std::vector<std::vector<uint8_t>> Pictures(const test::TempDir& dir, const char* pixelFormat,
                                           int bytesPerPixel, int width, int height) {
  // The raw file stays in dir under this name after the call; OtherDepthsConvertAsFfmpegDoes hands
  // the same file to ffmpeg again.
  std::string raw = dir.File(std::string("input.") + pixelFormat);
  Ffmpeg("-f lavfi -i testsrc2=size=" + std::to_string(width) + "x" + std::to_string(height) +
         ":rate=25 -frames:v " + std::to_string(kFrames) + " -f rawvideo -pix_fmt " + pixelFormat +
         " " + Quote(raw));
  std::vector<uint8_t> bytes = test::ReadFileBytes(raw);
  size_t frame = size_t(width) * size_t(height) * size_t(bytesPerPixel);
  std::vector<std::vector<uint8_t>> pictures;
  // The raw file has no headers or row padding, so pictures are cut out by size alone: 64 * 48 * 3
  // = 9216 bytes each for bgr24. An incomplete picture at the end is left out and shows up in the
  // count below.
  for (size_t at = 0; at + frame <= bytes.size(); at += frame) {
    pictures.push_back(test::ToDibRows(std::span<const uint8_t>(bytes).subspan(at, frame), width,
                                       height, bytesPerPixel));
  }
  // EXPECT and not ASSERT, because a fatal assertion can't be used in a function that returns a
  // value.
  EXPECT_EQ(pictures.size(), size_t(kFrames));
  return pictures;
}

// A negative height describes top-down input. For 64x48 at 24 bits a row takes 192 bytes and
// sizeImage is 9216.
BitmapInfoHeader InputHeader(int width, int height, uint16_t bits) {
  BitmapInfoHeader h;
  h.width = width;
  h.height = height;
  h.bitCount = bits;
  h.sizeImage = DibRowBytes(width, bits) * uint32_t(height);
  return h;
}

// Frame 25 lies in the middle of the 50, so a key frame has to appear on request in a running
// stream, and the frames on both sides of it must not become key frames by themselves.
bool AskedKey(int n) { return n == 0 || n == 25; }

struct EncoderCase {
  const char* name;
  const char* options;
  const char* fourcc;  // "" for uncompressed
  bool allKey;         // intra-only encoders make every frame a key frame
  double minPsnr;      // 99: lossless
};

// The input pictures are made once for the whole suite and only read afterwards; the encoder and
// its samples are new for each test. Both statics are pointers so that the directory and pictures
// live exactly from SetUpTestSuite to TearDownTestSuite.
class Encoder : public ::testing::TestWithParam<EncoderCase> {
 protected:
  static void SetUpTestSuite() {
    dir_ = new test::TempDir;
    // The directory has to exist first, since Pictures writes its raw file there.
    pictures_ = new std::vector<std::vector<uint8_t>>(Pictures(*dir_, "bgr24", 3, 64, 48));
  }
  static void TearDownTestSuite() {
    delete pictures_;
    delete dir_;
  }

  void SetUp() override {
    auto options = ParseCompressionOptions(GetParam().options);
    ASSERT_TRUE(options.ok()) << options.message();
    auto encoder = FrameEncoder::Open(*options, InputHeader(64, 48, 24), 25);
    ASSERT_TRUE(encoder.ok()) << encoder.message();
    encoder_ = std::move(*encoder);
    // Frames go in strictly by number, because most of these codecs predict a frame from earlier
    // ones. If an assertion fails here, GoogleTest skips the test body, so the tests can count on
    // all 50 samples.
    for (int n = 0; n < kFrames; ++n) {
      EncodedSample sample;
      Status s = encoder_->Encode((*pictures_)[size_t(n)], AskedKey(n), sample);
      ASSERT_TRUE(s.ok()) << s.message();
      samples_.push_back(std::move(sample));
    }
  }

  static test::TempDir* dir_;
  static std::vector<std::vector<uint8_t>>* pictures_;
  // Kept after encoding because the tests still ask it for FourCC and OutputFormat.
  std::unique_ptr<FrameEncoder> encoder_;
  std::vector<EncodedSample> samples_;
};

test::TempDir* Encoder::dir_ = nullptr;
std::vector<std::vector<uint8_t>>* Encoder::pictures_ = nullptr;

TEST_P(Encoder, KeyFramesExactlyWhereAsked) {
  for (int n = 0; n < kFrames; ++n) {
    EXPECT_FALSE(samples_[size_t(n)].data.empty()) << "frame " << n;
    // With DIV3 only samples 0 and 25 may carry the flag; with an intra-only encoder such as
    // huffyuv all 50 must.
    EXPECT_EQ(samples_[size_t(n)].key, GetParam().allKey || AskedKey(n)) << "frame " << n;
  }
}

TEST_P(Encoder, FormatDescribesTheSamples) {
  EXPECT_EQ(FourCCToText(encoder_->FourCC()), GetParam().fourcc);
  std::vector<uint8_t> format = encoder_->OutputFormat();
  Result<BitmapInfoHeader> h = ParseBitmapInfoHeader(format);
  ASSERT_TRUE(h.ok()) << h.message();
  EXPECT_EQ(h->size, 40u);
  EXPECT_EQ(h->width, 64);
  EXPECT_EQ(h->height, 48);
  EXPECT_EQ(h->planes, 1);
  EXPECT_EQ(h->compression, encoder_->FourCC());
  // The size of the uncompressed 24-bit picture, 9216 bytes, is expected for compressed formats
  // too, not the size of a sample.
  EXPECT_EQ(h->sizeImage, 64u * 48 * 3);
}

// Decoded back through our own decoder, sequentially and in a jumping order.
TEST_P(Encoder, SamplesDecodeBackToTheInput) {
  test::MemoryFrameSource source;
  // The key flags tell the decoder where it can start, so a wrong flag would spoil the jumps below
  // as well as the flag test.
  for (const EncodedSample& sample : samples_) source.Add(sample.data, sample.key);
  AviStreamInfo info;
  info.fccHandler = encoder_->FourCC();
  std::vector<uint8_t> format = encoder_->OutputFormat();
  auto decoder = FrameDecoder::Open(info, format, source);
  ASSERT_TRUE(decoder.ok()) << decoder.message();
  std::vector<std::vector<uint8_t>> decoded;
  for (int n = 0; n < kFrames; ++n) {
    auto frame = (*decoder)->GetFrame(n);
    ASSERT_TRUE(frame.ok()) << frame.message();
    std::span<const uint8_t> pixels = test::DibPixels(*frame);
    // The pixels are a view into frame, which ends with this turn of the loop, so they are copied
    // for the second pass.
    decoded.emplace_back(pixels.begin(), pixels.end());
    double psnr = test::Psnr(pixels, (*pictures_)[size_t(n)]);
    EXPECT_GE(psnr, GetParam().minPsnr) << "frame " << n;
  }
  // After frame 49 these go back to 30 and 26, over the key frame at 25 to 24, onto the key frame
  // itself, then near the start, to the end and to frame 0. The comparison is with the sequential
  // decode, not the input: a lossy codec only comes close to the input, but must give the same
  // bytes however a frame is reached.
  for (int n : {30, 26, 24, 25, 3, 49, 0}) {
    auto frame = (*decoder)->GetFrame(n);
    ASSERT_TRUE(frame.ok()) << frame.message();
    std::span<const uint8_t> pixels = test::DibPixels(*frame);
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), decoded[size_t(n)].begin()))
        << "frame " << n << " differs from its sequential decode";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Encoders, Encoder,
    ::testing::Values(EncoderCase{"msmpeg4", "msmpeg4:quality=4", "DIV3", false, 30},
                      EncoderCase{"msmpeg4_bitrate", "msmpeg4:fourcc=DIV4:bitrate=600", "DIV4",
                                  false, 30},
                      EncoderCase{"msmpeg4v2", "msmpeg4v2:quality=4", "MP42", false, 30},
                      EncoderCase{"mpeg4", "mpeg4:fourcc=XVID:quality=4:mv4=1", "XVID", false, 30},
                      EncoderCase{"libxvid", "libxvid:quality=4", "XVID", false, 30},
                      EncoderCase{"libx264", "libx264:preset=fast", "H264", false, 30},
                      EncoderCase{"mjpeg", "mjpeg:quality=3", "MJPG", true, 28},
                      EncoderCase{"huffyuv", "huffyuv", "HFYU", true, 99},
                      EncoderCase{"ffv1", "ffv1", "FFV1", true, 99},
                      EncoderCase{"rawvideo", "rawvideo", "", true, 99},
                      EncoderCase{"low_motion", "Low-Motion", "DIV3", false, 30},
                      EncoderCase{"fast_motion", "Fast-Motion", "DIV4", false, 30}),
    [](const ::testing::TestParamInfo<EncoderCase>& info) { return std::string(info.param.name); });

// A cut to a wholly different picture makes no key frame of its own: the
// caller alone decides where key frames go. Xvid decides for itself (its
// wrapper offers no way to stop it); the sample's key flag says so.
TEST(EncoderKeyFrames, SceneCutMakesNoKeyFrame) {
  test::TempDir dir;
  std::vector<std::vector<uint8_t>> calm = Pictures(dir, "bgr24", 3, 64, 48);
  std::vector<uint8_t> other(calm[0].size());
  // Inverting each byte and mixing in its position leaves little to predict from the calm
  // pictures. A byte of 100 at index 1 becomes 155 ^ 31 = 132; only the low 8 bits of the product
  // count.
  for (size_t i = 0; i < other.size(); ++i) other[i] = uint8_t((255 - calm[0][i]) ^ (i * 31));
  struct Case {
    const char* options;
    bool addsKeys;
  };
  for (Case c : {Case{"msmpeg4", false}, Case{"mpeg4", false}, Case{"libx264", false},
                 Case{"Fast-Motion", false}, Case{"libxvid", true}}) {
    SCOPED_TRACE(c.options);
    auto options = ParseCompressionOptions(c.options);
    ASSERT_TRUE(options.ok()) << options.message();
    auto encoder = FrameEncoder::Open(*options, InputHeader(64, 48, 24), 25);
    ASSERT_TRUE(encoder.ok()) << encoder.message();
    for (int n = 0; n < 20; ++n) {
      EncodedSample sample;
      // Frames 10 to 19 are all the same picture, so the only cut is at frame 10, and only frame 0
      // is asked to be a key frame.
      ASSERT_TRUE((*encoder)->Encode(n < 10 ? calm[size_t(n)] : other, n == 0, sample).ok());
      // The extra key frame is required, not merely allowed, so a change in Xvid's behaviour gets
      // noticed. Its other frames follow the same rule as those of the other encoders.
      if (n == 10 && c.addsKeys) {
        EXPECT_TRUE(sample.key) << "Xvid no longer adds key frames at cuts";
      } else {
        EXPECT_EQ(sample.key, n == 0) << "frame " << n;
      }
    }
  }
}

// The samples, as an elementary stream, are clean to ffmpeg too.
TEST(EncoderStream, Mpeg4AndH264DecodeCleanlyInFfmpeg) {
  test::TempDir dir;
  std::vector<std::vector<uint8_t>> pictures = Pictures(dir, "bgr24", 3, 64, 48);
  for (const char* text : {"mpeg4:quality=5", "libx264"}) {
    auto options = ParseCompressionOptions(text);
    ASSERT_TRUE(options.ok()) << options.message();
    auto encoder = FrameEncoder::Open(*options, InputHeader(64, 48, 24), 25);
    ASSERT_TRUE(encoder.ok()) << encoder.message();
    // The names become mpeg4.m4v and libx2.h264; the extension tells ffmpeg which kind of raw
    // stream to expect.
    std::string path =
        dir.File(std::string(text).substr(0, 5) + (text[0] == 'm' ? ".m4v" : ".h264"));
    std::vector<uint8_t> stream;
    for (int n = 0; n < kFrames; ++n) {
      EncodedSample sample;
      ASSERT_TRUE((*encoder)->Encode(pictures[size_t(n)], AskedKey(n), sample).ok());
      // Samples are joined with nothing between them and nothing from OutputFormat, so the stream
      // must carry the codec headers ffmpeg needs within the samples.
      stream.insert(stream.end(), sample.data.begin(), sample.data.end());
    }
    test::WriteFileBytes(path, stream);
    EXPECT_EQ(test::DecodeErrors(path), "") << text;
    // Splitting the stream again must give 50 packets, which shows that no sample held two frames
    // or none.
    EXPECT_EQ(test::ProbePackets(path, 0).size(), size_t(kFrames)) << text;
  }
}

// Lossless HuffYUV shows what the input conversion did: 16 and 32-bit input
// must come out as ffmpeg's own conversion of the same pixels to bgr24.
TEST(EncoderInput, OtherDepthsConvertAsFfmpegDoes) {
  struct Depth {
    const char* pixelFormat;
    uint16_t bits;
  };
  test::TempDir dir;
  // 16-bit bitmaps without colour masks hold 5 bits per channel, hence rgb555le; bgr0 is the
  // 32-bit layout with an unused fourth byte.
  for (Depth d : {Depth{"rgb555le", 16}, Depth{"bgr0", 32}}) {
    SCOPED_TRACE(d.pixelFormat);
    std::vector<std::vector<uint8_t>> input = Pictures(dir, d.pixelFormat, d.bits / 8, 66, 50);
    std::string converted = dir.File("converted.bgr24");
    // ffmpeg converts the very file the input was read from, so both conversions start from
    // identical pixels.
    Ffmpeg("-f rawvideo -pix_fmt " + std::string(d.pixelFormat) + " -s 66x50 -i " +
           Quote(dir.File(std::string("input.") + d.pixelFormat)) + " -f rawvideo -pix_fmt bgr24 " +
           Quote(converted));
    std::vector<uint8_t> all = test::ReadFileBytes(converted);
    auto options = ParseCompressionOptions("huffyuv");
    ASSERT_TRUE(options.ok());
    auto encoder = FrameEncoder::Open(*options, InputHeader(66, 50, d.bits), 25);
    ASSERT_TRUE(encoder.ok()) << encoder.message();
    test::MemoryFrameSource source;
    for (int n = 0; n < 3; ++n) {
      EncodedSample sample;
      ASSERT_TRUE((*encoder)->Encode(input[size_t(n)], n == 0, sample).ok());
      source.Add(sample.data, sample.key);
    }
    auto decoder = FrameDecoder::Open(AviStreamInfo{}, (*encoder)->OutputFormat(), source);
    ASSERT_TRUE(decoder.ok()) << decoder.message();
    for (int n = 0; n < 3; ++n) {
      auto frame = (*decoder)->GetFrame(n);
      ASSERT_TRUE(frame.ok()) << frame.message();
      // ffmpeg's pictures are unpadded, 9900 bytes each, so picture 2 starts at 19800. ToDibRows
      // then pads each row from 198 to 200 bytes to match the decoder's bitmap.
      size_t bytes = 66 * 50 * 3;
      std::vector<uint8_t> expected = test::ToDibRows(
          std::span<const uint8_t>(all).subspan(size_t(n) * bytes, bytes), 66, 50, 3);
      std::span<const uint8_t> pixels = test::DibPixels(*frame);
      // With both ends given, std::equal also fails on different lengths.
      EXPECT_TRUE(std::equal(expected.begin(), expected.end(), pixels.begin(), pixels.end()))
          << "frame " << n;
    }
  }
}

TEST(EncoderInput, TopDownInputIsFlipped) {
  test::TempDir dir;
  std::vector<std::vector<uint8_t>> pictures = Pictures(dir, "bgr24", 3, 64, 48);
  auto options = ParseCompressionOptions("rawvideo");
  ASSERT_TRUE(options.ok());
  auto encoder = FrameEncoder::Open(*options, InputHeader(64, -48, 24), 25);
  ASSERT_TRUE(encoder.ok()) << encoder.message();
  std::vector<uint8_t> topDown(pictures[7].size());
  size_t row = 64 * 3;
  for (size_t y = 0; y < 48; ++y) {
    // Row 0 of the top-down copy comes from row 47 of the bottom-up picture, at byte 47 * 192 =
    // 9024. Rows of 192 bytes are already a multiple of 4, so there is no padding to allow for.
    std::copy_n(pictures[7].begin() + long((47 - y) * row), row, topDown.begin() + long(y * row));
  }
  EncodedSample sample;
  ASSERT_TRUE((*encoder)->Encode(topDown, true, sample).ok());
  // rawvideo passes pixels through unchanged, so the sample shows the row order directly: it must
  // be the bottom-up picture again, and the output header's height positive.
  EXPECT_EQ(sample.data, pictures[7]);
  EXPECT_EQ(ParseBitmapInfoHeader((*encoder)->OutputFormat())->height, 48);
}

TEST(EncoderRefusals, SayWhichEncoderAndWhy) {
  struct Case {
    const char* options;
    BitmapInfoHeader input;
    int fps;
    const char* message;
  };
  // 16 bits is an accepted depth, so the refusal has to come from the compression field, whose
  // value for bitfields is 3.
  BitmapInfoHeader bitfields = InputHeader(64, 48, 16);
  bitfields.compression = kBiBitfields;
  // An empty message marks a case that must open. msmpeg4 at 65x49 is one, which shows that the
  // limits on odd sizes belong to libx264 and libxvid and not to encoders in general.
  for (Case c : {Case{"msmpeg4", InputHeader(64, 48, 8), 25, "8-bit"},
                 Case{"mpeg4", bitfields, 25, "compression 3"},
                 Case{"huffyuv", InputHeader(64, 48, 12), 25, "12-bit"},
                 Case{"msmpeg4", InputHeader(64, 48, 24), 0, "0 frames per second"},
                 Case{"msmpeg4", InputHeader(100000, 48, 24), 25, "frame size 100000x48"},
                 Case{"libx264", InputHeader(65, 49, 24), 25, "even width and height"},
                 Case{"libxvid", InputHeader(64, 49, 24), 25, "not 64x49"},
                 Case{"msmpeg4", InputHeader(65, 49, 24), 25, ""},
                 Case{"msmpeg4", InputHeader(64, 48, 24), 25, ""}}) {
    auto options = ParseCompressionOptions(c.options);
    ASSERT_TRUE(options.ok()) << options.message();
    auto encoder = FrameEncoder::Open(*options, c.input, c.fps);
    if (!*c.message) {
      EXPECT_TRUE(encoder.ok()) << encoder.message();
      continue;
    }
    ASSERT_FALSE(encoder.ok()) << c.options << " " << c.message;
    // This works because each options string in the table is a bare encoder name with no settings
    // after it.
    EXPECT_NE(encoder.message().find(std::string("encoder ") + c.options), std::string::npos)
        << encoder.message();
    EXPECT_NE(encoder.message().find(c.message), std::string::npos) << encoder.message();
  }
}

TEST(EncoderRefusals, OptionsBuiltInCodeAreChecked) {
  // Filled in by hand, these options never pass through ParseCompressionOptions, so Open has to
  // check the range of quality itself.
  CompressionOptions o;
  o.encoder = "msmpeg4";
  o.quality = 40;
  auto encoder = FrameEncoder::Open(o, InputHeader(64, 48, 24), 25);
  ASSERT_FALSE(encoder.ok());
  EXPECT_NE(encoder.message().find("quality"), std::string::npos) << encoder.message();
}

// One picture, converted once, compressed by two encoders of the same picture
// kind at once gives each the samples it makes from the frames on its own;
// an encoder of another kind refuses the picture instead of misreading it.
TEST(EncoderPictures, SharedPicturesGiveTheSamplesOfOwnOnes) {
  test::TempDir dir;
  auto pictures = Pictures(dir, "bgr24", 3, 64, 48);
  const char* settings[] = {"msmpeg4:fourcc=DIV3:quality=4", "msmpeg4:fourcc=DIV4:quality=9"};
  std::unique_ptr<FrameEncoder> shared[2];
  std::unique_ptr<FrameEncoder> own[2];
  for (int i = 0; i < 2; ++i) {
    auto options = ParseCompressionOptions(settings[i]);
    ASSERT_TRUE(options.ok());
    // Each setting gets two encoders with separate histories: one is fed the shared pictures, the
    // other the plain frames, for comparison.
    for (auto* slot : {&shared[i], &own[i]}) {
      auto encoder = FrameEncoder::Open(*options, InputHeader(64, 48, 24), 25);
      ASSERT_TRUE(encoder.ok()) << encoder.message();
      *slot = std::move(*encoder);
    }
  }
  // Fourcc and quality differ between the two settings but the picture kind must not, or the
  // picture made by the first could not go to the second.
  ASSERT_EQ(shared[0]->PictureKind(), shared[1]->PictureKind());
  auto picture = shared[0]->NewPicture();
  ASSERT_TRUE(picture.ok()) << picture.message();
  for (int n = 0; n < kFrames; ++n) {
    // The one picture is reused, so each Convert overwrites the frame before; both encoders must
    // be finished with it by then.
    ASSERT_TRUE(shared[0]->Convert(pictures[size_t(n)], **picture).ok());
    EncodedSample fromShared[2];
    // Both encoders read the picture at the same time, so EncodePicture must leave it unchanged.
    // The lambda writes only to fromShared[1], while this thread writes to fromShared[0].
    std::thread other(
        [&] { ASSERT_TRUE(shared[1]->EncodePicture(**picture, AskedKey(n), fromShared[1]).ok()); });
    ASSERT_TRUE(shared[0]->EncodePicture(**picture, AskedKey(n), fromShared[0]).ok());
    // Joining has to come before fromShared[1] is read and before the next Convert.
    other.join();
    for (int i = 0; i < 2; ++i) {
      EncodedSample fromOwn;
      ASSERT_TRUE(own[i]->Encode(pictures[size_t(n)], AskedKey(n), fromOwn).ok());
      EXPECT_EQ(fromShared[i].data, fromOwn.data) << settings[i] << ", frame " << n;
      EXPECT_EQ(fromShared[i].key, fromOwn.key);
    }
  }

  auto mjpeg = ParseCompressionOptions("mjpeg");
  ASSERT_TRUE(mjpeg.ok());
  auto foreign = FrameEncoder::Open(*mjpeg, InputHeader(64, 48, 24), 25);
  ASSERT_TRUE(foreign.ok()) << foreign.message();
  EXPECT_NE((*foreign)->PictureKind(), shared[0]->PictureKind());
  EncodedSample sample;
  // The picture is still the valid one from the last turn of the loop, so its kind is what differs
  // for this encoder.
  Status refused = (*foreign)->EncodePicture(**picture, true, sample);
  EXPECT_FALSE(refused.ok());
  EXPECT_NE(refused.message().find("mjpeg"), std::string::npos) << refused.message();
}

TEST(EncoderRefusals, ShortFrameNamesTheFrame) {
  auto options = ParseCompressionOptions("msmpeg4");
  ASSERT_TRUE(options.ok());
  auto encoder = FrameEncoder::Open(*options, InputHeader(64, 48, 24), 25);
  ASSERT_TRUE(encoder.ok()) << encoder.message();
  EncodedSample sample;
  std::vector<uint8_t> pixels(64 * 48 * 3, 0x80);
  // A full frame of 9216 bytes goes in first as frame 0. The next, one byte short at 9215, must
  // then be reported as frame 1, which shows that the number counts from zero and moves on with
  // each frame.
  ASSERT_TRUE((*encoder)->Encode(pixels, true, sample).ok());
  pixels.pop_back();
  Status s = (*encoder)->Encode(pixels, false, sample);
  ASSERT_FALSE(s.ok());
  EXPECT_NE(s.message().find("frame 1"), std::string::npos) << s.message();
  EXPECT_NE(s.message().find("msmpeg4"), std::string::npos) << s.message();
}

}  // namespace
}  // namespace zembrel
