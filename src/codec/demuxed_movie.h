#pragma once

// A movie in a container other than AVI (MP4, MKV, MOV, WebM, and whatever
// else libavformat reads), opened read-only as an original. Opening scans the
// file once for its video packets (decode order: position, timestamps, size,
// key flag), so that frame n is the n-th picture in presentation order, as
// `ffmpeg -i X -vsync passthrough` gives it, and a jump can start at a key
// frame whose pictures need nothing before it. Each reader of the movie (one
// for each thread) gets a frame source with a demuxer of its own.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "avi/reader_decode_start.h"
#include "avi/status.h"
#include "codec/frame_decoder.h"
#include "codec/stream_facts.h"

struct AVFormatContext;

namespace zembrel {

struct DemuxedPacket {
  int64_t pos = -1;  // byte offset the demuxer reports, -1 when none
  int64_t pts = 0;
  int64_t dts = 0;
  int64_t size = 0;
  int64_t duration = 0;  // 0 when the container names none
  bool key = false;
  // A key frame whose pictures after it need nothing before it, and before
  // which nothing shows after it: decoding may start here.
  bool startsDecoding = false;
};

class DemuxedMovie {
 public:
  // Fails with the reason (no video stream, no decoder, a protected or
  // unreadable file), without the file's name: the caller names it.
  // `conversionHelps` says whether converting the file with ffmpeg would
  // give a movie that opens (its pixel format, a damaged stretch).
  // `fps` (when above 0) is the rate of the movies written: the pictures are
  // taken at it as at a variable rate's.
  static Result<std::shared_ptr<const DemuxedMovie>> Open(const std::string& path,
                                                          bool* conversionHelps = nullptr,
                                                          int fps = 0);
  ~DemuxedMovie();
  DemuxedMovie(const DemuxedMovie&) = delete;
  DemuxedMovie& operator=(const DemuxedMovie&) = delete;

  const std::string& path() const { return path_; }
  // The container's and the video codec's names, as ffmpeg calls them.
  const std::string& containerName() const { return containerName_; }
  const std::string& codecName() const { return codecName_; }
  // The pictures' size as shown: turned as the display matrix asks.
  int width() const { return width_; }
  int height() const { return height_; }
  // Degrees counterclockwise the pictures are turned by (0, 90, 180, 270).
  int rotation() const { return rotation_; }
  // The frame rate as rate / scale: the stream's average rate.
  uint32_t rate() const { return rate_; }
  uint32_t scale() const { return scale_; }

  int64_t FrameCount() const { return int64_t(packets_.size()); }
  // Every stream of the file, as `info` describes it.
  const std::vector<DemuxedStreamFacts>& streams() const { return streams_; }
  // Whether the pictures' times are not evenly spaced (a phone's variable rate).
  bool variableRate() const { return variableRate_; }
  const DemuxedPacket& Packet(int64_t n) const { return packets_[size_t(n)]; }
  // Key frames by the container's flags; -1 when none.
  int64_t KeyAtOrBefore(int64_t frame) const;
  int64_t KeyAtOrAfter(int64_t frame) const;
  // Where decoding must start for `frame`: the nearest start at or before it
  // (DemuxedPacket::startsDecoding), the first frame when there is none.
  DecodeStart DecodeStartFor(int64_t frame) const;

  // The frames of the movies written from it, frame k showing picture
  // ShownPicture(k): its pictures one for one at a constant rate; a variable
  // rate's taken at rate() as ffmpeg's fps filter takes them (the nearest
  // slot; a later picture in the same slot replaces the earlier one, a slot
  // without one repeats the picture before).
  int64_t ShownCount() const;
  int64_t ShownPicture(int64_t k) const;
  int64_t ShownKeyAtOrBefore(int64_t k) const;
  int64_t ShownKeyAtOrAfter(int64_t k) const;
  int64_t ShownDecodeStart(int64_t k) const;
  // The stored bytes of frame k: none for a repeated picture.
  int64_t ShownBytes(int64_t k) const;
  // Whether the frames are slots of rate() rather than the pictures one for
  // one (a variable rate, or one that is no whole number), and the rate the
  // stream names.
  bool retimed() const { return !shown_.empty(); }
  uint32_t sourceRate() const { return sourceRate_; }
  uint32_t sourceScale() const { return sourceScale_; }
  // Of a variable rate's pictures, how many frames repeat one and how many
  // pictures no frame shows.
  int64_t repeated() const { return repeated_; }
  int64_t dropped() const { return dropped_; }

  // A source of this movie's stored frames with a demuxer of its own, and a
  // decoder over it, for one thread.
  Result<std::unique_ptr<FrameSource>> NewFrameSource() const;
  Result<std::unique_ptr<FrameDecoder>> OpenDecoder(const FrameSource& source) const;

  // The packet of the frame source's reading at `pos`, `dts`, `pts`; -1 when
  // the scan did not see it.
  int64_t FindPacket(int64_t pos, int64_t dts, int64_t pts) const;
  int videoStreamIndex() const { return videoIndex_; }

 private:
  struct Codec;
  DemuxedMovie();
  Status Read(const std::string& path, bool& conversionHelps, int fps);
  Status Scan(AVFormatContext& format);
  void MarkDecodingStarts(bool mayReorder);
  void IndexIdentities();
  bool SpacedUnevenly() const;
  bool TimesKnown() const;
  void TakeAtConstantRate(int timeBaseNum, int timeBaseDen, int fps);

  std::string path_;
  std::string containerName_;
  std::string codecName_;
  int videoIndex_ = -1;
  int width_ = 0;
  int height_ = 0;
  int rotation_ = 0;
  uint32_t rate_ = 25;
  uint32_t scale_ = 1;
  uint32_t sourceRate_ = 25;
  uint32_t sourceScale_ = 1;
  std::unique_ptr<Codec> codec_;
  std::vector<DemuxedPacket> packets_;
  std::vector<int64_t> keys_;
  std::vector<int64_t> starts_;
  std::vector<DemuxedStreamFacts> streams_;
  bool variableRate_ = false;
  // A variable rate's frames: the picture (presentation order) each shows,
  // the frames that are key frames; empty for a constant rate.
  std::vector<int64_t> shown_;
  std::vector<int64_t> shownKeys_;
  std::vector<int64_t> presented_;  // packet of each picture, presentation order
  int64_t repeated_ = 0;
  int64_t dropped_ = 0;
  // How a packet read again is recognised: by position when every packet has
  // its own, by decoding timestamp otherwise; sorted (identity, packet).
  enum class Identity { kNone, kPosition, kDts };
  Identity identity_ = Identity::kNone;
  std::vector<std::pair<int64_t, int64_t>> byIdentity_;
};

}  // namespace zembrel
