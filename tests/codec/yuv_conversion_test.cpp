// Decoded pictures into Y'CbCr 4:2:0 planes: full-range pictures, which go
// through tables read off the scaler, come out exactly as the scaler makes them.

#include "codec/yuv_conversion.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <string>

namespace zembrel {
namespace {

libav::FramePtr RandomFrame(int format, int width, int height, uint32_t seed) {
  libav::FramePtr frame(av_frame_alloc());
  frame->format = format;
  frame->width = width;
  frame->height = height;
  EXPECT_GE(av_frame_get_buffer(frame.get(), 0), 0);
  bool halfHeight = format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P;
  for (int p = 0; p < 3; ++p) {
    int w = p == 0 ? width : (width + 1) / 2;
    int h = p == 0 || !halfHeight ? height : (height + 1) / 2;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        seed = seed * 1103515245u + 12345u;
        // Runs of values and jumps between them: smooth areas and edges.
        frame->data[p][ptrdiff_t(y) * frame->linesize[p] + x] =
            seed % 8 == 0 ? uint8_t(seed >> 16) : uint8_t((x * 3 + y * 5 + p * 40) & 0xFF);
      }
    }
  }
  return frame;
}

// What the scaler alone makes of the frame.
YuvPicture Scaled(const AVFrame& frame) {
  YuvPicture picture;
  picture.Resize(frame.width, frame.height);
  libav::SwsPtr sws(sws_getContext(frame.width, frame.height, AVPixelFormat(frame.format),
                                   frame.width, frame.height, AV_PIX_FMT_YUV420P, SWS_BICUBIC,
                                   nullptr, nullptr, nullptr));
  uint8_t* planes[4] = {picture.Data(0), picture.Data(1), picture.Data(2), nullptr};
  int strides[4] = {picture.Stride(0), picture.Stride(1), picture.Stride(2), 0};
  EXPECT_EQ(sws_scale(sws.get(), frame.data, frame.linesize, 0, frame.height, planes, strides),
            frame.height);
  return picture;
}

std::string FirstDifference(const YuvPicture& a, const YuvPicture& b) {
  for (int p = 0; p < 3; ++p) {
    for (int y = 0; y < a.PlaneHeight(p); ++y) {
      for (int x = 0; x < a.PlaneWidth(p); ++x) {
        int u = a.Data(p)[size_t(y) * size_t(a.Stride(p)) + size_t(x)];
        int v = b.Data(p)[size_t(y) * size_t(b.Stride(p)) + size_t(x)];
        if (u != v) {
          return "plane " + std::to_string(p) + " at " + std::to_string(x) + "," +
                 std::to_string(y) + ": " + std::to_string(u) + " against " + std::to_string(v);
        }
      }
    }
  }
  return "";
}

// Sizes large enough for tables, odd ones, and ones too small to hold every
// value (the scaler converts those); several frames through one converter.
TEST(FrameToYuv, FullRangePicturesComeOutAsTheScalerMakesThem) {
  for (auto [w, h] : {std::pair{720, 576}, std::pair{333, 241}, std::pair{97, 45},
                      std::pair{64, 48}, std::pair{9, 7}, std::pair{2, 2}}) {
    libav::FrameToYuv converter;
    for (uint32_t seed : {1u, 2u, 3u}) {
      libav::FramePtr frame = RandomFrame(AV_PIX_FMT_YUVJ420P, w, h, seed * 7919u);
      YuvPicture ours;
      ASSERT_TRUE(converter.Convert(*frame, ours));
      ASSERT_EQ(ours.width(), w);
      ASSERT_EQ(ours.height(), h);
      EXPECT_EQ(FirstDifference(ours, Scaled(*frame)), "") << w << "x" << h << " frame " << seed;
    }
  }
}

TEST(FrameToYuv, OtherFormatsComeOutAsTheScalerMakesThem) {
  for (int format : {AV_PIX_FMT_YUV422P, AV_PIX_FMT_YUVJ422P}) {
    libav::FrameToYuv converter;
    libav::FramePtr frame = RandomFrame(format, 131, 67, 99);
    YuvPicture ours;
    ASSERT_TRUE(converter.Convert(*frame, ours));
    EXPECT_EQ(FirstDifference(ours, Scaled(*frame)), "") << format;
  }
}

}  // namespace
}  // namespace zembrel
