#pragma once

// One movie decoded ahead on a thread of its own for several threads that each
// take every frame in order: the original of a ladder, whose every picture is
// compared with each of the K movies by whichever thread measures that movie.
// A frame's slot in the ring is reused once every taker has released it.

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
  // object) for `takers` threads; with `planes`, their Y'CbCr planes too.
  // Pictures are never lent: the takers read them at once.
  SharedDecodeAhead(CAVIStream& stream, int first, int end, JobThreadPolicy* policy, size_t takers,
                    bool planes, size_t ringSize = 6);
  ~SharedDecodeAhead();
  SharedDecodeAhead(const SharedDecodeAhead&) = delete;
  SharedDecodeAhead& operator=(const SharedDecodeAhead&) = delete;

  // False when no thread could be had to decode on.
  bool started() const { return thread_.joinable(); }
  // Frame `frame`, waiting for its decode; valid until the caller releases it.
  // None once the decoding was stopped.
  const DecodeAhead::Frame* Take(int frame);
  // Each taker releases each frame it took, in order.
  void Release(int frame);
  // Ends decoding: takers waiting now or later get none. Any taker may call it.
  void Abandon();
  // Abandon, and the decoding thread ends; only the owner calls it.
  void Stop();

 private:
  void Run();

  CAVIStream& stream_;
  const int first_;
  const size_t count_;
  const size_t takers_;
  const bool planes_;
  JobThreadPolicy* policy_;
  std::vector<DecodeAhead::Frame> ring_;
  std::vector<size_t> holding_;  // per slot: takers that have not released it

  std::mutex mutex_;
  std::condition_variable decoded_;
  std::condition_variable released_;
  size_t produced_ = 0;
  size_t freed_ = 0;  // frames every taker has released, from the first on
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace zembrel
