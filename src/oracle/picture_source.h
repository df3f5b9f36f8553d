#pragma once

// Where a measuring thread gets the LOW, FAST and ORIGINAL pictures of the
// frames it compares: decoded on its own thread, or by three threads that
// decode a range of frames of the three movies ahead of it. Threads that
// measure apart read streams of their own, which decode each frame from the
// key frame at or before it when they jump.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "codec/lent_picture.h"
#include "codec/yuv_picture.h"
#include "media/cavi_stream.h"
#include "media/messages.h"
#include "oracle/decode_ahead.h"

namespace zembrel {

class CAVIFile;
class JobThreadPolicy;

enum Movie { kLow, kFast, kOriginal, kMovies };

using MovieStreams = std::array<CAVIStream*, kMovies>;

// The three pictures of one frame.
struct FramePictures {
  std::array<const PixelRows*, kMovies> pixels{};   // none where a decode failed or lent
  std::array<const LentPicture*, kMovies> lent{};   // pictures their decoders lent
  std::array<int, kMovies> sizes{-1, -1, -1};       // what each decode reported; -1 nothing
  std::array<const YuvPicture*, kMovies> planes{};  // the Y'CbCr planes, when asked for and had
  MediaMessages messages;                           // what the decodes had to tell, in movie order
};

class PictureSource {
 public:
  virtual ~PictureSource() = default;
  // The pictures of `frame`, valid until Release. Frames are asked for in
  // increasing order; what the decodes have to tell is in `messages`.
  virtual FramePictures& Decode(int frame) = 0;
  virtual void Release() = 0;
};

// Streams of a thread's own on the first video stream of each movie, whose
// files other threads may read at the same time.
class OwnStreams {
 public:
  explicit OwnStreams(const std::array<CAVIFile*, kMovies>& movies);
  MovieStreams Streams();

 private:
  std::array<CAVIStream, kMovies> streams_;
};

// Pictures stay as their decoders lent them, where they can, for the
// measuring thread to convert band by band while it compares them.

// Each frame decoded on the calling thread; with `planes`, its Y'CbCr planes
// too, from the same decode.
class DirectPictures : public PictureSource {
 public:
  DirectPictures(const MovieStreams& streams, bool planes) : streams_(streams), planes_(planes) {}
  FramePictures& Decode(int frame) override;
  void Release() override {}

 private:
  MovieStreams streams_;
  bool planes_ = false;
  std::array<std::vector<uint8_t>, kMovies> buffers_;
  std::array<PixelRows, kMovies> rows_;
  std::array<LentPicture, kMovies> lent_;
  std::array<YuvPicture, kMovies> yuv_;
  FramePictures pictures_;
};

// Frames first .. end - 1 of the three streams, each decoded in order on a
// thread of its own (or, with `threaded` false, on the caller's thread); with
// `planes`, their Y'CbCr planes too.
class DecodedAheadPictures : public PictureSource {
 public:
  DecodedAheadPictures(const MovieStreams& streams, int first, int end, JobThreadPolicy* policy,
                       bool threaded, bool planes);
  FramePictures& Decode(int frame) override;
  void Release() override;

 private:
  std::array<std::unique_ptr<DecodeAhead>, kMovies> movies_;
  FramePictures pictures_;
};

}  // namespace zembrel
