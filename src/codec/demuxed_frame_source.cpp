#include "codec/demuxed_frame_source.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>

#include "codec/demuxed_movie.h"

namespace zembrel {
namespace {

// Frames this far ahead are read through rather than jumped to.
constexpr int64_t kReadThrough = 32;
// Earlier key frames tried when a jump lands past the frame asked for.
constexpr int kSeekTries = 4;

// The earlier of a packet's timestamps: the demuxer's index holds one of them.
int64_t SeekTime(const DemuxedPacket& packet) {
  if (packet.pts == AV_NOPTS_VALUE) return packet.dts;
  if (packet.dts == AV_NOPTS_VALUE) return packet.pts;
  return std::min(packet.pts, packet.dts);
}

class DemuxedFrameSource : public FrameSource {
 public:
  DemuxedFrameSource(const DemuxedMovie& movie, libav::FormatContextPtr format)
      : movie_(movie), format_(std::move(format)), packet_(av_packet_alloc()) {}
  bool allocated() const { return packet_ != nullptr; }

  int64_t FrameCount() const override { return movie_.FrameCount(); }
  int64_t KeyFrameAtOrBefore(int64_t frame) const override {
    return movie_.DecodeStartFor(frame).frame;
  }
  DecodeStart DecodeStartFor(int64_t frame) const override { return movie_.DecodeStartFor(frame); }
  Status ReadFrame(int64_t frame, std::vector<uint8_t>& data) const override;

 private:
  Status Fail(const std::string& message) const {
    next_ = -1;  // the next read starts afresh
    return Status::Error(message);
  }
  Status ReadPacket() const;
  Status JumpTo(int64_t frame) const;
  Status Rewind() const;

  const DemuxedMovie& movie_;
  mutable libav::FormatContextPtr format_;
  mutable libav::PacketPtr packet_;
  mutable bool held_ = false;  // packet_ is the next frame's, read already
  mutable int64_t next_ = 0;   // the frame the next packet is; -1 unknown
};

// The next packet of the video stream into packet_, skipping empty ones as
// the movie's scan does.
Status DemuxedFrameSource::ReadPacket() const {
  if (held_) {
    held_ = false;
    return Status::Ok();
  }
  for (;;) {
    av_packet_unref(packet_.get());
    libav::ClearLastLogLine();
    int r = av_read_frame(format_.get(), packet_.get());
    if (r == AVERROR_EOF) return Fail("the file ends before frame " + std::to_string(next_));
    if (r < 0)
      return Fail("cannot read frame " + std::to_string(next_) + ": " + libav::ErrorText(r));
    if (packet_->stream_index == movie_.videoStreamIndex() && packet_->size > 0)
      return Status::Ok();
  }
}

Status DemuxedFrameSource::Rewind() const {
  auto format = OpenDemuxer(movie_.path(), movie_.videoStreamIndex());
  if (!format) return Fail(format.message());
  format_ = std::move(*format);
  held_ = false;
  next_ = 0;
  return Status::Ok();
}

// From the key frame at or before `frame` (or one before that, where the
// demuxer lands after it), the frame itself read through; from the start
// when no jump lands at or before it.
Status DemuxedFrameSource::JumpTo(int64_t frame) const {
  int64_t key = movie_.KeyAtOrBefore(frame);
  for (int tries = 0; key > 0 && tries < kSeekTries; ++tries) {
    int64_t time = SeekTime(movie_.Packet(key));
    held_ = false;
    if (time == AV_NOPTS_VALUE) break;
    if (av_seek_frame(format_.get(), movie_.videoStreamIndex(), time, AVSEEK_FLAG_BACKWARD) < 0)
      break;
    if (!ReadPacket()) break;
    int64_t landed = movie_.FindPacket(packet_->pos, packet_->dts, packet_->pts);
    if (landed >= 0 && landed <= frame) {
      held_ = true;
      next_ = landed;
      return Status::Ok();
    }
    if (landed < 0) break;
    key = movie_.KeyAtOrBefore(key - 1);
  }
  return Rewind();
}

Status DemuxedFrameSource::ReadFrame(int64_t frame, std::vector<uint8_t>& data) const {
  if (frame < 0 || frame >= movie_.FrameCount())
    return Status::Error("frame " + std::to_string(frame) + " is outside the movie");
  if (next_ < 0 || frame < next_ || frame - next_ > kReadThrough) {
    if (Status s = JumpTo(frame); !s) return s;
  }
  while (next_ < frame) {
    if (Status s = ReadPacket(); !s) return s;
    ++next_;
  }
  if (Status s = ReadPacket(); !s) return s;
  ++next_;
  data.assign(packet_->data, packet_->data + packet_->size);
  return Status::Ok();
}

}  // namespace

Result<libav::FormatContextPtr> OpenDemuxer(const std::string& path, int keep) {
  libav::InstallLogCapture();
  libav::ClearLastLogLine();
  AVFormatContext* opened = nullptr;
  int r = avformat_open_input(&opened, path.c_str(), nullptr, nullptr);
  if (r < 0) return Status::Error("it is no movie FFmpeg reads: " + libav::ErrorText(r));
  libav::FormatContextPtr format(opened);
  r = avformat_find_stream_info(opened, nullptr);
  if (r < 0) return Status::Error("its streams cannot be read: " + libav::ErrorText(r));
  for (unsigned i = 0; keep >= 0 && i < opened->nb_streams; ++i) {
    if (int(i) != keep) opened->streams[i]->discard = AVDISCARD_ALL;
  }
  return format;
}

Result<std::unique_ptr<FrameSource>> NewDemuxedFrameSource(const DemuxedMovie& movie) {
  auto format = OpenDemuxer(movie.path(), movie.videoStreamIndex());
  if (!format) return format.status();
  auto source = std::make_unique<DemuxedFrameSource>(movie, std::move(*format));
  if (!source->allocated()) return Status::Error("out of memory for a packet");
  std::unique_ptr<FrameSource> result = std::move(source);
  return result;
}

}  // namespace zembrel
