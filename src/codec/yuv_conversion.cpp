#include "codec/yuv_conversion.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "codec/dib_to_frame.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace zembrel::libav {
namespace {

// The frame only borrows the planes: its pointers go stale once the picture is resized, so Prepare
// sets them again on each call.
void PointFrameAt(AVFrame& frame, YuvPicture& picture) {
  for (int p = 0; p < 3; ++p) {
    frame.data[p] = picture.Data(p);
    frame.linesize[p] = picture.Stride(p);
  }
}

void CopyPlanes(const AVFrame& frame, YuvPicture& picture) {
  for (int p = 0; p < 3; ++p) {
    size_t bytes = size_t(picture.PlaneWidth(p));
    for (int y = 0; y < picture.PlaneHeight(p); ++y) {
      // The two strides can differ, so rows are copied singly; the signed offset also allows a
      // negative linesize.
      std::memcpy(picture.Data(p) + size_t(y) * size_t(picture.Stride(p)),
                  frame.data[p] + ptrdiff_t(y) * frame.linesize[p], bytes);
    }
  }
}

bool Scale(SwsContext* sws, const AVFrame& frame, YuvPicture& picture) {
  uint8_t* planes[4] = {picture.Data(0), picture.Data(1), picture.Data(2), nullptr};
  int strides[4] = {picture.Stride(0), picture.Stride(1), picture.Stride(2), 0};
  return sws_scale(sws, frame.data, frame.linesize, 0, frame.height, planes, strides) ==
         frame.height;
}

#if defined(__x86_64__)
bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif

// Each plane's samples, as pseudo-random values from `seed`.
void FillAtRandom(AVFrame& frame, uint32_t seed) {
  for (int p = 0; p < 3; ++p) {
    int width = p == 0 ? frame.width : (frame.width + 1) / 2;
    int height = p == 0 ? frame.height : (frame.height + 1) / 2;
    for (int y = 0; y < height; ++y) {
      uint8_t* row = frame.data[p] + ptrdiff_t(y) * frame.linesize[p];
      for (int x = 0; x < width; ++x) {
        seed = seed * 1664525u + 1013904223u;
        row[x] = uint8_t(seed >> 24);
      }
    }
  }
}

// Whether out = ((v * mul + add) >> shift) + table[0], with factors of 16
// bits, gives the table for every v, as the vector steps compute it; finds
// the factors {mul, add, shift, table[0]}.
bool FitLine(const uint8_t table[256], int factors[4]) {
  for (int shift = 8; shift <= 14; ++shift) {
    double slope = double(table[255] - table[0]) / 255.0 * double(1 << shift);
    for (int mul = int(slope) - 4; mul <= int(slope) + 4; ++mul) {
      if (mul < 0 || mul > 32767) continue;
      int64_t low = INT64_MIN, high = INT64_MAX;
      for (int v = 0; v < 256; ++v) {
        int64_t above = int64_t(table[v]) - table[0];
        int64_t base = int64_t(v) * mul;
        low = std::max(low, (above << shift) - base);
        high = std::min(high, ((above + 1) << shift) - 1 - base);
      }
      int64_t add = std::max<int64_t>(low, -32768);
      if (add <= high && add <= 32767) {
        factors[0] = mul;
        factors[1] = int(add);
        factors[2] = shift;
        factors[3] = table[0];
        return true;
      }
    }
  }
  return false;
}

#if defined(__x86_64__)
// Sixteen samples a step: each with 1 beside it, multiplied and added by
// madd, shifted and packed back to bytes in order.
__attribute__((target("avx2"))) int Avx2MapLine(const uint8_t* in, uint8_t* out, int count,
                                                const int factors[4]) {
  const __m256i pair = _mm256_set1_epi32(
      int32_t(uint32_t(uint16_t(factors[0])) | (uint32_t(uint16_t(factors[1])) << 16)));
  const __m256i ones = _mm256_set1_epi16(1);
  const __m128i shift = _mm_cvtsi32_si128(factors[2]);
  const __m256i offset = _mm256_set1_epi16(int16_t(factors[3]));
  int x = 0;
  for (; x + 16 <= count; x += 16) {
    __m256i v = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x)));
    __m256i low = _mm256_sra_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(v, ones), pair), shift);
    __m256i high = _mm256_sra_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(v, ones), pair), shift);
    __m256i words = _mm256_add_epi16(_mm256_packs_epi32(low, high), offset);
    __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(words, words), 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm256_castsi256_si128(bytes));
  }
  return x;
}
#endif

}  // namespace

// The scaler converts full range into limited range at the same size with
// filters of one tap and no dither, so that each output sample depends on its
// input sample alone: a table of 256 values a plane says it all, and a lookup
// costs a fraction of the scaler's filtering. The tables are learnt from the
// scaler on a random picture of the frame's size that holds every value in
// every plane, and kept only when a second random picture converts exactly as
// they say; otherwise (a small picture, a scaler that does it otherwise) the
// scaler converts every frame.
struct FrameToYuv::SampleTables {
  uint8_t table[3][256];
  bool lines = false;  // each table is a line FitLine found
  int factors[3][4] = {};

  bool Learn(SwsContext* sws, int format, int width, int height) {
    FramePtr source(av_frame_alloc());
    if (!source) return false;
    source->format = format;
    source->width = width;
    source->height = height;
    if (av_frame_get_buffer(source.get(), 0) < 0) return false;
    YuvPicture converted;
    converted.Resize(width, height);
    int16_t learnt[3][256];
    for (auto& plane : learnt)
      for (int16_t& value : plane) value = -1;
    for (uint32_t seed : {12345u, 67890u}) {
      bool learning = seed == 12345u;
      FillAtRandom(*source, seed);
      if (!Scale(sws, *source, converted)) return false;
      if (!Check(*source, converted, learnt, learning)) return false;
    }
    for (int p = 0; p < 3; ++p) {
      for (int v = 0; v < 256; ++v) {
        if (learnt[p][v] < 0) return false;
        table[p][v] = uint8_t(learnt[p][v]);
      }
    }
    lines = FitLine(table[0], factors[0]) && FitLine(table[1], factors[1]) &&
            FitLine(table[2], factors[2]);
    return true;
  }

  // Learns the samples' mapping, or checks them against it; false where a
  // value maps to two.
  static bool Check(const AVFrame& source, const YuvPicture& converted, int16_t learnt[3][256],
                    bool learning) {
    for (int p = 0; p < 3; ++p) {
      for (int y = 0; y < converted.PlaneHeight(p); ++y) {
        const uint8_t* in = source.data[p] + ptrdiff_t(y) * source.linesize[p];
        const uint8_t* out = converted.Data(p) + size_t(y) * size_t(converted.Stride(p));
        for (int x = 0; x < converted.PlaneWidth(p); ++x) {
          int16_t& known = learnt[p][in[x]];
          if (known < 0 && learning) known = out[x];
          if (known != out[x]) return false;
        }
      }
    }
    return true;
  }

  void Apply(const AVFrame& frame, YuvPicture& picture) const {
    for (int p = 0; p < 3; ++p) {
      const uint8_t* map = table[p];
      for (int y = 0; y < picture.PlaneHeight(p); ++y) {
        const uint8_t* in = frame.data[p] + ptrdiff_t(y) * frame.linesize[p];
        uint8_t* out = picture.Data(p) + size_t(y) * size_t(picture.Stride(p));
        int x = 0;
#if defined(__x86_64__)
        if (lines && HasAvx2()) x = Avx2MapLine(in, out, picture.PlaneWidth(p), factors[p]);
#endif
        for (; x < picture.PlaneWidth(p); ++x) out[x] = map[in[x]];
      }
    }
  }
};

FrameToYuv::FrameToYuv() = default;
FrameToYuv::~FrameToYuv() = default;

Status FrameToYuv::Convert(const AVFrame& frame, YuvPicture& picture) {
  picture.Resize(frame.width, frame.height);
  if (frame.format == AV_PIX_FMT_YUV420P) {
    CopyPlanes(frame, picture);
    return Status::Ok();
  }
  if (!sws_ || sourceFormat_ != frame.format || width_ != frame.width || height_ != frame.height) {
    sws_.reset(sws_getContext(frame.width, frame.height, AVPixelFormat(frame.format), frame.width,
                              frame.height, AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr,
                              nullptr));
    sourceFormat_ = frame.format;
    width_ = frame.width;
    height_ = frame.height;
    tables_.reset();
    if (sws_ && frame.format == AV_PIX_FMT_YUVJ420P) {
      tables_ = std::make_unique<SampleTables>();
      if (!tables_->Learn(sws_.get(), frame.format, frame.width, frame.height)) tables_.reset();
    }
  }
  if (!sws_) {
    const char* name = av_get_pix_fmt_name(AVPixelFormat(frame.format));
    return Status::Error(std::string("no conversion from ") + (name ? name : "unknown") +
                         " to yuv420p");
  }
  if (tables_) {
    tables_->Apply(frame, picture);
    return Status::Ok();
  }
  if (!Scale(sws_.get(), frame, picture)) return Status::Error("conversion to yuv420p failed");
  return Status::Ok();
}

}  // namespace zembrel::libav

namespace zembrel {

// Defined here, where DibToFrame is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete it.
DibToYuv::DibToYuv() = default;
DibToYuv::~DibToYuv() = default;

Status DibToYuv::Convert(const BitmapInfoHeader& header, std::span<const uint8_t> pixels,
                         YuvPicture& picture) {
  if (Status s = Prepare(header, picture); !s) return s;
  return converter_->Convert(pixels, *frame_);
}

Status DibToYuv::ConvertRows(const BitmapInfoHeader& header, const uint8_t* top, int stride,
                             YuvPicture& picture) {
  if (Status s = Prepare(header, picture); !s) return s;
  return converter_->ConvertRows(top, stride, *frame_);
}

Status DibToYuv::Prepare(const BitmapInfoHeader& header, YuvPicture& picture) {
  // Heights are compared with their sign, so going from 480 to -480 reopens the converter for the
  // other row order.
  bool same = converter_ && opened_.width == header.width && opened_.height == header.height &&
              opened_.bitCount == header.bitCount && opened_.compression == header.compression;
  if (!same) {
    converter_ = std::make_unique<libav::DibToFrame>();
    frame_.reset(av_frame_alloc());
    if (!frame_) return Status::Error("out of memory for pictures");
    Status opened = converter_->Open(header, AV_PIX_FMT_YUV420P);
    if (!opened) {
      // Dropped so that the next call cannot take a converter that failed to open for a match.
      converter_.reset();
      return opened;
    }
    opened_ = header;
  }
  int height = header.height < 0 ? -header.height : header.height;
  picture.Resize(header.width, height);
  AVFrame& frame = *frame_;
  frame.format = AV_PIX_FMT_YUV420P;
  frame.width = header.width;
  frame.height = height;
  libav::PointFrameAt(frame, picture);
  return Status::Ok();
}

}  // namespace zembrel
