#include "codec/yuv_conversion.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "codec/dib_to_frame.h"

namespace zembrel::libav {
namespace {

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
        for (int x = 0; x < picture.PlaneWidth(p); ++x) out[x] = map[in[x]];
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
  bool same = converter_ && opened_.width == header.width && opened_.height == header.height &&
              opened_.bitCount == header.bitCount && opened_.compression == header.compression;
  if (!same) {
    converter_ = std::make_unique<libav::DibToFrame>();
    frame_.reset(av_frame_alloc());
    if (!frame_) return Status::Error("out of memory for pictures");
    Status opened = converter_->Open(header, AV_PIX_FMT_YUV420P);
    if (!opened) {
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
