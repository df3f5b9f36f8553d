#pragma once

// Where a measuring thread gets the LOW, FAST and ORIGINAL pictures of the
// frames it compares: from streams of its own, which decode each frame from the
// key frame at or before it when the thread jumps, or from three threads that
// decode the movies in order ahead of it.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "media/cavi_stream.h"
#include "oracle/decode_ahead.h"
#include "oracle/held_messages.h"

namespace zembrel {

class CAVIFile;
class JobThreadPolicy;

enum Movie { kLow, kFast, kOriginal, kMovies };

// The three pictures of one frame.
struct FramePictures {
  std::array<const uint8_t*, kMovies> pixels{};  // none where a decode failed
  std::array<int, kMovies> sizes{-1, -1, -1};    // what each decode reported; -1 nothing
  std::vector<HeldMessage> messages;             // what the decodes had to tell, in movie order
};

class PictureSource {
 public:
  virtual ~PictureSource() = default;
  // The pictures of `frame`, valid until Release. Frames are asked for in
  // increasing order; messages the decodes show are held in `messages`.
  virtual FramePictures& Decode(int frame) = 0;
  virtual void Release() = 0;
};

// Streams of the thread's own on the movies' files, which other threads may
// read at the same time.
class OwnStreamPictures : public PictureSource {
 public:
  // The first video stream of each movie.
  explicit OwnStreamPictures(const std::array<CAVIFile*, kMovies>& movies);
  FramePictures& Decode(int frame) override;
  void Release() override {}

 private:
  std::array<CAVIStream, kMovies> streams_;
  std::array<std::vector<uint8_t>, kMovies> buffers_;
  FramePictures pictures_;
};

// Frames 0 .. count - 1 of the three streams, each decoded in order on a
// thread of its own (or, with `threaded` false, on the caller's thread).
class DecodedAheadPictures : public PictureSource {
 public:
  DecodedAheadPictures(const std::array<CAVIStream*, kMovies>& streams, int count,
                       JobThreadPolicy* policy, bool threaded);
  FramePictures& Decode(int frame) override;
  void Release() override;

 private:
  std::array<std::unique_ptr<DecodeAhead>, kMovies> movies_;
  FramePictures pictures_;
};

}  // namespace zembrel
