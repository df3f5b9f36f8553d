// The luma PSNR and SSIM of decoded pictures against the original, checked
// frame by frame against ffmpeg's psnr and ssim filters on the same planes.

#include "oracle/frame_metrics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "media/cavi_file.h"
#include "support/test_support.h"

namespace zembrel {
namespace {

using test::Ffmpeg;
using test::Quote;
using test::Run;
using test::TempDir;

// Per frame "key:value" of one stats-file line, e.g. "psnr_y" or "Y".
std::vector<double> StatsColumn(const std::string& stats, const std::string& key) {
  // Lines without the key are skipped, so an index equals a frame number only if every line had
  // it; the caller checks the count before relying on that.
  std::vector<double> values;
  std::istringstream lines(stats);
  std::string line;
  while (std::getline(lines, line)) {
    // The space in front keeps a short key such as "Y" from matching the end of a longer one.
    size_t at = line.find(" " + key + ":");
    if (at == std::string::npos) continue;
    // Skips the key plus the space and the colon. The rest of the line comes along, but atof stops
    // at the end of the number.
    std::string value = line.substr(at + key.size() + 2);
    // Identical pictures have no error and print as "inf", which is mapped to the cap that
    // LumaMeter returns for them.
    values.push_back(value.rfind("inf", 0) == 0 ? kMaxPsnr : std::atof(value.c_str()));
  }
  return values;
}

// The filter's view: the decoded movie as yuv420p against the original's
// planes as we converted them (`original` raw yuv420p of `size`).
std::string FilterStats(const std::string& decoded, const std::string& original,
                        const std::string& size, const std::string& filter) {
  // Raw video has no header, so its format, size and rate must be stated before its -i. The
  // statistics go to standard output, where Run picks them up, and the messages are discarded so
  // that they cannot mix with them.
  test::CommandResult r = Run("ffmpeg -nostdin -hide_banner -v error -i " + Quote(decoded) +
                              " -f rawvideo -pix_fmt yuv420p -s " + size + " -r 25 -i " +
                              Quote(original) + " -lavfi \"[0]format=yuv420p[d];[d][1]" + filter +
                              "=stats_file=-\" -f null - 2>/dev/null");
  EXPECT_EQ(r.exitCode, 0);
  return r.output;
}

std::vector<YuvPicture> Planes(const std::string& path) {
  CAVIFile movie;
  EXPECT_TRUE(movie.Open(path));
  CAVIStream* video = movie.GetStream(movie.GetFirstVideo());
  std::vector<YuvPicture> pictures;
  if (!video) return pictures;
  for (int f = 0; f < video->GetLength(); ++f) {
    pictures.emplace_back();
    EXPECT_TRUE(video->GetFramePlanes(f, pictures.back())) << path << " frame " << f;
  }
  return pictures;
}

// Copies only PlaneWidth bytes of each row and drops what the stride adds, since ffmpeg expects
// packed planes. A 66x50 picture takes 66 * 50 + 2 * 33 * 25 = 4950 bytes.
void WriteRawYuv(const std::vector<YuvPicture>& pictures, const std::string& path) {
  std::string bytes;
  for (const YuvPicture& p : pictures)
    for (int plane = 0; plane < 3; ++plane)
      for (int y = 0; y < p.PlaneHeight(plane); ++y)
        bytes.append(
            reinterpret_cast<const char*>(p.Data(plane)) + size_t(y) * size_t(p.Stride(plane)),
            size_t(p.PlaneWidth(plane)));
  test::WriteFileBytes(path, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

struct MetricsCase {
  const char* codec;  // ffmpeg's encoder options
  const char* size;
};

class MetricsAgainstFfmpeg : public testing::TestWithParam<MetricsCase> {};

TEST_P(MetricsAgainstFfmpeg, EveryFrameMatchesThePsnrAndSsimFilters) {
  TempDir dir;
  std::string original = dir.File("original.avi");
  std::string decoded = dir.File("decoded.avi");
  // The original is stored uncompressed, so the codec under test is the only source of loss.
  Ffmpeg("-f lavfi -i testsrc2=size=" + std::string(GetParam().size) +
         ":rate=25 -frames:v 12 -c:v rawvideo -pix_fmt bgr24 " + Quote(original));
  // A key frame at least every five frames means that the 12 frames have several groups to decode,
  // not just one.
  Ffmpeg("-i " + Quote(original) + " -c:v " + GetParam().codec + " -g 5 " + Quote(decoded));

  std::vector<YuvPicture> ours = Planes(decoded);
  std::vector<YuvPicture> reference = Planes(original);
  std::string planes = dir.File("original.yuv");
  // The filters get the same original planes that Measure gets; otherwise differences in colour
  // conversion would count as metric errors.
  WriteRawYuv(reference, planes);
  std::string size = GetParam().size;
  std::vector<double> psnr = StatsColumn(FilterStats(decoded, planes, size, "psnr"), "psnr_y");
  std::vector<double> ssim = StatsColumn(FilterStats(decoded, planes, size, "ssim"), "Y");
  // The loop below indexes all four lists by frame, so a short one must end the test here.
  ASSERT_EQ(ours.size(), 12u);
  ASSERT_EQ(reference.size(), 12u);
  ASSERT_EQ(psnr.size(), 12u);
  ASSERT_EQ(ssim.size(), 12u);
  LumaMeter meter;
  for (size_t f = 0; f < ours.size(); ++f) {
    ASSERT_TRUE(SameSize(ours[f], reference[f]));
    LumaMetrics m = meter.Measure(ours[f], reference[f]);
    // The psnr filter prints two decimals, so the comparison cannot be much tighter than 0.01.
    EXPECT_NEAR(m.psnr, psnr[f], 0.01) << "frame " << f;
    EXPECT_NEAR(m.ssim, ssim[f], 0.0005) << "frame " << f;
  }
}

// 64x48 divides evenly into 4x4 blocks. The other sizes leave two columns and two rows over, as 66
// = 16 * 4 + 2 and 50 = 12 * 4 + 2, which count for PSNR but lie outside SSIM's blocks.
INSTANTIATE_TEST_SUITE_P(CodecsAndSizes, MetricsAgainstFfmpeg,
                         testing::Values(MetricsCase{"msmpeg4 -vtag DIV3 -q:v 9", "64x48"},
                                         MetricsCase{"msmpeg4 -vtag DIV3 -q:v 4", "66x50"},
                                         MetricsCase{"mpeg4 -vtag XVID -q:v 7", "46x30"},
                                         MetricsCase{"mpeg4 -vtag XVID -q:v 2", "130x98"},
                                         MetricsCase{"mjpeg -q:v 10", "66x50"},
                                         MetricsCase{"libx264 -bf 0 -crf 35", "22x14"}));

// The original's planes are the encoders' input: converted as the two-codec
// pass converts, which rounds a few luma values one step off from ffmpeg's own
// format filter, never more.
TEST(OriginalPlanes, LumaIsWithinOneStepOfFfmpegsConversion) {
  TempDir dir;
  std::string original = dir.File("original.avi");
  std::string theirs = dir.File("theirs.yuv");
  Ffmpeg("-f lavfi -i testsrc2=size=130x98:rate=25 -frames:v 6 -c:v rawvideo -pix_fmt bgr24 " +
         Quote(original));
  Ffmpeg("-i " + Quote(original) + " -vf format=yuv420p -f rawvideo " + Quote(theirs));
  std::vector<YuvPicture> ours = Planes(original);
  std::vector<uint8_t> bytes = test::ReadFileBytes(theirs);
  // One yuv420p frame: 12740 luma bytes and two chroma planes of 3185, together 19110.
  size_t frameBytes = 130 * 98 + 2 * 65 * 49;
  ASSERT_EQ(bytes.size(), ours.size() * frameBytes);
  size_t differing = 0;
  for (size_t f = 0; f < ours.size(); ++f) {
    for (int y = 0; y < 98; ++y) {
      for (int x = 0; x < 130; ++x) {
        // Our rows are a stride apart, while ffmpeg's raw rows follow each other every 130 bytes.
        int a = ours[f].Data(0)[size_t(y) * size_t(ours[f].Stride(0)) + size_t(x)];
        int b = bytes[f * frameBytes + size_t(y) * 130 + size_t(x)];
        ASSERT_LE(std::abs(a - b), 1) << "frame " << f << " at " << x << "," << y;
        differing += a != b;
      }
    }
  }
  // Fewer than one pixel in a hundred may differ: for six frames of 12740 pixels the limit is 764.
  EXPECT_LT(differing, ours.size() * 130 * 98 / 100);
}

// Sets plane 0 only. The chroma planes are not filled, so these pictures suit luma comparisons
// alone.
YuvPicture Filled(int width, int height, uint8_t value) {
  YuvPicture p;
  p.Resize(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) p.Data(0)[size_t(y) * size_t(p.Stride(0)) + size_t(x)] = value;
  return p;
}

TEST(LumaMeter, IdenticalPicturesGiveTheCapAndOne) {
  LumaMeter meter;
  // 5x3 does not hold even one 4x4 block, yet identical pictures must still give an SSIM of 1.
  for (auto [w, h] : {std::pair{64, 48}, std::pair{5, 3}}) {
    YuvPicture a = Filled(w, h, 90);
    LumaMetrics m = meter.Measure(a, a);
    EXPECT_EQ(m.psnr, kMaxPsnr);
    EXPECT_NEAR(m.ssim, 1.0, 1e-9);
  }
}

TEST(LumaMeter, EveryPixelOffByOneGivesTheTextbookPsnr) {
  LumaMeter meter;
  YuvPicture a = Filled(64, 48, 100);
  YuvPicture b = Filled(64, 48, 101);
  // Every squared difference is 1, so the mean is 1 and the result is 10 * log10(65025), about
  // 48.13 dB.
  EXPECT_NEAR(meter.Psnr(a, b), 10 * std::log10(255.0 * 255.0), 1e-9);
}

// The luma's squared and absolute differences by a plain scan.
std::pair<uint64_t, uint64_t> PlainDifferences(const YuvPicture& a, const YuvPicture& b) {
  uint64_t squares = 0, absolutes = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      int d = int(a.Data(0)[size_t(y) * size_t(a.Stride(0)) + size_t(x)]) -
              int(b.Data(0)[size_t(y) * size_t(b.Stride(0)) + size_t(x)]);
      squares += uint64_t(d * d);
      absolutes += uint64_t(std::abs(d));
    }
  }
  return {squares, absolutes};
}

// Measure takes PSNR and the differences from SSIM's block sums plus the
// pixels right of and below the blocks; it must give exactly what the plain
// scans give. The widths take the widest vector steps, the narrower ones and
// the scalar tail.
TEST(LumaMeter, OnePassGivesThePsnrAndSsimOfTheirOwnPasses) {
  LumaMeter meter;
  uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return uint8_t(seed >> 16);
  };
  for (auto [w, h] : {std::pair{64, 48}, std::pair{66, 50}, std::pair{131, 99}, std::pair{8, 8},
                      std::pair{9, 13}, std::pair{7, 9}, std::pair{5, 3}, std::pair{24, 9},
                      std::pair{39, 17}, std::pair{43, 21}, std::pair{720, 576}}) {
    YuvPicture a = Filled(w, h, 0);
    YuvPicture b = Filled(w, h, 0);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        uint8_t v = next();
        a.Data(0)[size_t(y) * size_t(a.Stride(0)) + size_t(x)] = v;
        // Mostly close, sometimes far: both kinds of difference.
        int d = (next() % 16 == 0) ? int(next()) : int(next() % 7) - 3;
        b.Data(0)[size_t(y) * size_t(b.Stride(0)) + size_t(x)] = uint8_t(std::clamp(v + d, 0, 255));
      }
    }
    // A difference only in the last row and column, outside the blocks.
    b.Data(0)[size_t(h - 1) * size_t(b.Stride(0)) + size_t(w - 1)] ^= 0x40;
    LumaMetrics m = meter.Measure(a, b);
    EXPECT_EQ(m.psnr, meter.Psnr(a, b)) << w << "x" << h;
    EXPECT_EQ(m.ssim, meter.Ssim(a, b)) << w << "x" << h;
    auto [squares, absolutes] = PlainDifferences(a, b);
    EXPECT_EQ(m.squares, squares) << w << "x" << h;
    EXPECT_EQ(m.absolutes, absolutes) << w << "x" << h;
    YuvPicture edge = Filled(w, h, 7);
    YuvPicture edged = Filled(w, h, 7);
    edged.Data(0)[size_t(h - 1) * size_t(edged.Stride(0)) + size_t(w - 1)] = 107;
    EXPECT_EQ(meter.Measure(edge, edged).psnr, meter.Psnr(edge, edged)) << w << "x" << h;
    EXPECT_LT(meter.Measure(edge, edged).psnr, kMaxPsnr) << w << "x" << h;
  }
}

// SSIM by its definition: the 4x4 blocks' sums, each window of 2x2 blocks in
// the integer and float steps of the reference filter, summed in order.
double DefinitionSsim(const YuvPicture& a, const YuvPicture& b) {
  // The division drops partial blocks: 70x9 has 17 by 2, and its last two columns and last row do
  // not count.
  int blocksWide = a.width() / 4, blocksHigh = a.height() / 4;
  auto block = [&](int bx, int by, int32_t out[4]) {
    out[0] = out[1] = out[2] = out[3] = 0;
    for (int y = by * 4; y < by * 4 + 4; ++y) {
      for (int x = bx * 4; x < bx * 4 + 4; ++x) {
        int32_t u = a.Data(0)[size_t(y) * size_t(a.Stride(0)) + size_t(x)];
        int32_t v = b.Data(0)[size_t(y) * size_t(b.Stride(0)) + size_t(x)];
        out[0] += u;
        out[1] += v;
        out[2] += u * u + v * v;
        out[3] += u * v;
      }
    }
  };
  // The factors of 64 are there because the sums over a window's 64 pixels are never divided down
  // to means. The constants come to 416 and 235963.
  const int32_t c1 = int32_t(.01 * .01 * 255 * 255 * 64 + .5);
  const int32_t c2 = int32_t(.03 * .03 * 255 * 255 * 64 * 63 + .5);
  double total = 0;
  // Windows advance by one block and so overlap by half; starting at 1 lets each take block rows z
  // - 1 and z.
  for (int z = 1; z < blocksHigh; ++z) {
    for (int k = 0; k + 1 < blocksWide; ++k) {
      int32_t s[4] = {0, 0, 0, 0};
      for (auto [bx, by] :
           {std::pair{k, z - 1}, std::pair{k + 1, z - 1}, std::pair{k, z}, std::pair{k + 1, z}}) {
        int32_t one[4];
        block(bx, by, one);
        for (int i = 0; i < 4; ++i) s[i] += one[i];
      }
      // At most 64 * 2 * 255 * 255 * 64 = 532684800 before subtracting, so 32 bits are enough.
      int32_t vars = s[2] * 64 - s[0] * s[0] - s[1] * s[1];
      int32_t covar = s[3] * 64 - s[0] * s[1];
      // The quotient is formed in float and only the total is double. Computing it all in double
      // would round differently and could miss the 1e-12 that the test allows.
      total += float(2 * s[0] * s[1] + c1) * float(2 * covar + c2) /
               (float(s[0] * s[0] + s[1] * s[1] + c1) * float(vars + c2));
    }
  }
  // The number of windows, 3 for 16x8. Both factors must be above zero, so pictures need at least
  // 8 by 8 pixels.
  return total / (double(blocksHigh - 1) * double(blocksWide - 1));
}

// Small pictures, where one wrong block sum moves the mean far: widths that
// take the widest vector steps, the narrower ones and the scalar tail.
TEST(LumaMeter, SsimFollowsItsDefinition) {
  LumaMeter meter;
  uint32_t seed = 777;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return uint8_t(seed >> 16);
  };
  for (auto [w, h] : {std::pair{16, 8}, std::pair{20, 12}, std::pair{24, 8}, std::pair{36, 16},
                      std::pair{44, 20}, std::pair{70, 9}, std::pair{8, 8}}) {
    YuvPicture a = Filled(w, h, 0);
    YuvPicture b = Filled(w, h, 0);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        uint8_t v = next();
        a.Data(0)[size_t(y) * size_t(a.Stride(0)) + size_t(x)] = v;
        // A third of the pixels are unrelated and the rest follow v at half contrast, so the
        // covariance is neither zero nor equal to the variances.
        b.Data(0)[size_t(y) * size_t(b.Stride(0)) + size_t(x)] =
            (x + y) % 3 == 0 ? next() : uint8_t(v / 2 + 40);
      }
    }
    EXPECT_NEAR(meter.Ssim(a, b), DefinitionSsim(a, b), 1e-12) << w << "x" << h;
  }
}

}  // namespace
}  // namespace zembrel
