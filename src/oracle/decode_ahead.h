#pragma once

// Decodes one movie's frames, in a given order, on a thread of its own, a few
// frames ahead of the worker that compares them. Each of the three movies of a
// measuring run has one, so a run takes about as long as the slowest movie's
// decoding alone. The frames go through a small ring of reused buffers.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "codec/yuv_picture.h"
#include "oracle/held_messages.h"

namespace zembrel {

class CAVIStream;

class DecodeAhead {
 public:
  struct Frame {
    uint8_t* pixels = nullptr;          // none when the frame could not be decoded
    int size = -1;                      // what the decode reported; -1 when it reported nothing
    std::vector<HeldMessage> messages;  // what the decode had to tell the user
    std::vector<uint8_t> buffer;
    YuvPicture planes;  // the decoded Y'CbCr planes, when asked for
    bool havePlanes = false;
  };

  // Starts decoding `frames` of `stream` in order; both must outlive the object.
  // With `planes`, each frame's Y'CbCr planes come too, from the same decode.
  DecodeAhead(CAVIStream& stream, const std::vector<int>& frames, size_t ringSize = 4,
              bool planes = false);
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
  const std::vector<int>& frames_;
  std::vector<Frame> ring_;
  bool planes_ = false;

  std::mutex mutex_;
  std::condition_variable decoded_;
  std::condition_variable released_;
  size_t produced_ = 0;
  size_t consumed_ = 0;
  bool stop_ = false;
  // Without a thread (none could be started), Next() decodes in place.
  bool inPlace_ = false;
  std::thread thread_;
};

}  // namespace zembrel
