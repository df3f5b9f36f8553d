#pragma once

// Decodes a range of one movie's frames in order on a thread of its own, a few
// frames ahead of the thread that compares them. Measuring a range of frames
// gives each of the three movies one, so it takes about as long as the slowest
// movie's decoding alone. The frames go through a small ring of reused buffers.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "codec/frame_decoder.h"
#include "codec/lent_picture.h"
#include "codec/yuv_picture.h"
#include "media/messages.h"

namespace zembrel {

class CAVIStream;
class JobThreadPolicy;

class DecodeAhead {
 public:
  struct Frame {
    bool decoded = false;    // false when the frame could not be decoded
    PixelRows rows;          // where in `buffer` its pixel rows lie, unless lent
    LentPicture lent;        // the decoder's picture, when it lent it
    int size = -1;           // what the decode reported; -1 when it reported nothing
    MediaMessages messages;  // what the decode had to tell the user
    std::vector<uint8_t> buffer;
    YuvPicture planes;  // the decoded Y'CbCr planes, when asked for
    bool havePlanes = false;
  };

  // Decodes frames first .. end - 1 of `stream`, which must outlive the
  // object, on a thread that follows `policy`; with `threaded` false (or no
  // thread to be had) each frame is decoded in Next, on the caller's thread.
  // With `planes`, each frame's Y'CbCr planes come too, from the same decode;
  // with `lend`, a decoder that can lend its picture leaves the conversion to
  // rows to the thread that takes the frame.
  DecodeAhead(CAVIStream& stream, int first, int end, JobThreadPolicy* policy, bool threaded = true,
              bool planes = false, size_t ringSize = 4, bool lend = false);
  ~DecodeAhead();
  DecodeAhead(const DecodeAhead&) = delete;
  DecodeAhead& operator=(const DecodeAhead&) = delete;

  // The next frame in order, waiting for its decode; valid until Release().
  Frame& Next();
  void Release();
  // Ends decoding and joins the thread; frames not taken are dropped.
  void Stop();

 private:
  void Run();
  void Decode(size_t index);

  CAVIStream& stream_;
  const int first_;
  const size_t count_;
  JobThreadPolicy* policy_;
  std::vector<Frame> ring_;
  bool planes_ = false;
  bool lend_ = false;

  std::mutex mutex_;
  std::condition_variable decoded_;
  std::condition_variable released_;
  size_t produced_ = 0;
  size_t consumed_ = 0;
  bool stop_ = false;
  bool inPlace_ = false;
  std::thread thread_;
};

// One frame of `stream` decoded into `slot` as DecodeAhead decodes it, the
// decode's messages held with it.
void DecodeFrameInto(CAVIStream& stream, int frame, bool planes, bool lend,
                     DecodeAhead::Frame& slot);

}  // namespace zembrel
