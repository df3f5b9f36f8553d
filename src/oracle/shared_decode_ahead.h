#pragma once

// One movie decoded ahead on a thread of its own for several threads that each
// take every frame in order: the original of a ladder, whose every picture is
// compared with each of the K movies by whichever thread measures that movie.
// A frame's slot in the ring is reused once every taker has released it; a
// taker may hold several frames at once, fewer than the ring has. The slots
// keep the pictures' Y'CbCr planes alone: the bitmap rows they were made from
// stay in one buffer of the decoding thread's own.

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

#include "oracle/decode_ahead.h"

namespace zembrel {

class CAVIStream;
class JobThreadPolicy;

class SharedDecodeAhead {
 public:
  // Decodes frames first .. end - 1 of `stream` (which must outlive the
  // object) for `takers` threads. With `threaded` false, or no thread to be
  // had, one taker alone decodes each frame in Take, on its own thread.
  SharedDecodeAhead(CAVIStream& stream, int first, int end, JobThreadPolicy* policy, size_t takers,
                    size_t ringSize = 6, bool threaded = true);
  ~SharedDecodeAhead();
  SharedDecodeAhead(const SharedDecodeAhead&) = delete;
  SharedDecodeAhead& operator=(const SharedDecodeAhead&) = delete;

  // False when no thread could be had to decode on.
  bool started() const { return thread_.joinable(); }
  // Frame `frame`, waiting for its decode; valid until the caller releases it.
  // None once the decoding was stopped, for a frame outside the range, and
  // in place when the ring is full of frames not released.
  const DecodeAhead::Frame* Take(int frame);
  // Each taker releases each frame it took, once, in order.
  void Release(int frame);
  // Ends decoding: takers waiting now or later get none. Any taker may call it.
  void Abandon();
  // Abandon, and the decoding thread ends; only the owner calls it.
  void Stop();

 private:
  void Run();
  void Decode(size_t index);

  CAVIStream& stream_;
  const int first_;
  const size_t count_;
  const size_t takers_;
  JobThreadPolicy* policy_;
  DecodeAhead::Frame decoding_;  // the decoding thread's own
  std::vector<DecodeAhead::Frame> ring_;
  std::vector<size_t> holding_;  // per slot: takers that have not released it
  bool inPlace_ = false;

  std::mutex mutex_;
  std::condition_variable decoded_;
  std::condition_variable released_;
  size_t produced_ = 0;
  size_t freed_ = 0;  // frames every taker has released, from the first on
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace zembrel
