#include "codec/libav_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "avi/fourcc.h"
#include "codec/dib.h"
#include "codec/fourcc_table.h"
#include "codec/lent_picture.h"
#include "codec/libav.h"
#include "codec/packet_buffer.h"
#include "codec/picture_to_dib.h"
#include "codec/yuv_conversion.h"

namespace zembrel {

namespace {

// Codecs whose key frames are whole pictures that no later frame reaches
// past: reading in order may start afresh at each. Not H.264 and HEVC, whose
// key frames may be recovery points of open GOPs, nor intra-only codecs,
// which carry nothing from one frame to the next.
bool KeyFramesStandAlone(int id) {
  switch (id) {
    case AV_CODEC_ID_MSMPEG4V1:
    case AV_CODEC_ID_MSMPEG4V2:
    case AV_CODEC_ID_MSMPEG4V3:
    case AV_CODEC_ID_WMV1:
    case AV_CODEC_ID_WMV2:
    case AV_CODEC_ID_MPEG4:
    case AV_CODEC_ID_H263:
    case AV_CODEC_ID_H263P:
    case AV_CODEC_ID_FLV1:
      return true;
    default:
      return false;
  }
}

bool Damaged(const AVFrame& frame) {
  return frame.decode_error_flags != 0 || (frame.flags & AV_FRAME_FLAG_CORRUPT) != 0;
}

std::string DamageText(const AVFrame& frame) {
  int flags = frame.decode_error_flags;
  std::string text;
  auto add = [&text](const char* what) { text += text.empty() ? what : std::string(", ") + what; };
  if (flags & FF_DECODE_ERROR_INVALID_BITSTREAM) add("invalid data");
  if (flags & FF_DECODE_ERROR_MISSING_REFERENCE) add("a missing reference");
  if (flags & FF_DECODE_ERROR_CONCEALMENT_ACTIVE) add("errors concealed");
  if (flags & FF_DECODE_ERROR_DECODE_SLICES) add("slices lost");
  if (text.empty()) add("marked corrupt");
  return text;
}

// Pictures come out in display order (single-threaded decoding), a decoder
// with reordering delay holding some back. Each coded frame fed waits in a
// queue for its picture; a dropped (empty) frame waits for the picture before
// it. So the k-th picture out is the k-th coded frame in, whatever the delay.
// After a restart, the frames the start cannot show wait without a picture.
struct Pending {
  int64_t frame;
  bool coded;  // gets a picture of its own
};

class LibavDecoder : public FrameDecoder {
 public:
  LibavDecoder(const FrameSource& source, std::string what, int width, int height)
      : source_(source), what_(std::move(what)) {
    header_.width = width;
    header_.height = height;
    header_.planes = 1;
    header_.bitCount = 24;
    header_.compression = kBiRgb;
    rowBytes_ = DibRowBytes(width, 24);
    header_.sizeImage = rowBytes_ * uint32_t(height);
  }

  Status Open(const AVCodec& codec, uint32_t tag, const BitmapInfoHeader& format,
              std::span<const uint8_t> extradata);
  // The stream as a demuxer describes it.
  Status Open(const AVCodec& codec, const AVCodecParameters& parameters);

  const BitmapInfoHeader& OutputHeader() const override { return header_; }
  Result<std::span<const uint8_t>> GetFrame(int64_t n) override;
  Status CopyFrameRows(int64_t n, uint8_t* rows, size_t size) override;
  Status CopyPlanes(int64_t n, YuvPicture& picture) override;
  Status DecodeRows(int64_t n, std::vector<uint8_t>& buffer, PixelRows& rows, YuvPicture* planes,
                    Status* planesStatus) override;
  Status DecodeLent(int64_t n, LentPicture& lent, std::vector<uint8_t>& buffer, PixelRows& rows,
                    YuvPicture* planes, Status* planesStatus) override;

 private:
  Status Allocate(const AVCodec& codec);
  Status Describe();
  Status Fail(int64_t frame, const std::string& message) {
    valid_ = false;
    return Status::Error(what_ + ": frame " + std::to_string(frame) + ": " + message);
  }
  // A picture the decoder marks damaged would show what this decoder happened
  // to decode before it: the frame is undecodable, and so is every frame
  // decoded from the same start after it.
  Status FailDamaged(int64_t frame, const std::string& message) {
    damage_ = Fail(frame, message);
    damageStart_ = runStart_;
    damagedFrame_ = frame;
    return damage_;
  }
  // Whether a restart at `start` for frame n would meet that damage again.
  bool KnownDamage(const DecodeStart& start, int64_t n) const {
    return !damage_ && start.frame == damageStart_ && n >= damagedFrame_;
  }
  bool Covers(int64_t n) const {
    return valid_ && havePicture_ && n >= pictureFirst_ && n <= resolved_;
  }
  // The next frame the queue will settle; frames before it are behind us.
  int64_t Frontier() const { return queue_.empty() ? nextFeed_ : queue_.front().frame; }
  DecodeStart StartFor(int64_t n) const {
    DecodeStart start = source_.DecodeStartFor(n);
    if (start.frame < 0 || start.frame > n) return DecodeStart{};
    start.leading = std::clamp<int64_t>(start.leading, 0, n - start.frame);
    return start;
  }
  Status OpenContext();
  Status Restart(const DecodeStart& start);
  Status RestartAt(const DecodeStart& start, int64_t n);
  bool AtStandAloneKeyFrame(int64_t n) const;
  Status DecodeUntil(int64_t n, bool& orphan);
  Status ResolveFront(int64_t n, bool& orphan, bool& progressed);
  void MarkSkippedFrame();
  Status Feed();
  Status Receive(bool& got);
  // Makes picture_ frame n's picture.
  Status Locate(int64_t n);
  Status BorrowPlanes(int64_t n, YuvPicture& picture,
                      std::shared_ptr<const AVFrame> shared = nullptr);
  Result<std::span<const uint8_t>> Deliver(int64_t n);

  const FrameSource& source_;
  std::string what_;
  const AVCodec* codec_ = nullptr;
  uint32_t tag_ = 0;
  int bitCount_ = 0;
  std::vector<uint8_t> extradata_;
  libav::CodecParametersPtr parameters_;  // a demuxed stream's; none for an AVI's
  bool restartAtKeys_ = false;            // reading in order starts afresh at each key frame
  bool fresh_ = false;                    // the decoder has been fed nothing since it opened
  BitmapInfoHeader header_;
  uint32_t rowBytes_ = 0;
  libav::CodecContextPtr context_;
  libav::PacketPtr packet_;
  libav::FramePtr incoming_;
  libav::FramePtr picture_;
  libav::PacketBuffer packetData_;
  libav::PictureToDib converter_;
  libav::FrameToYuv planes_;
  DibBuffer out_;
  std::vector<uint8_t> data_;

  std::deque<Pending> queue_;
  bool valid_ = false;         // false: the next request starts afresh at a key frame
  int64_t runStart_ = 0;       // where the current run of decoding started
  int64_t leadingLeft_ = 0;    // frames still to feed that this run cannot show
  int64_t nextFeed_ = 0;       // next frame to hand the decoder
  bool draining_ = false;      // end of stream signalled
  bool drained_ = false;       // decoder has given all it will
  bool havePicture_ = false;   // picture_ holds a picture of this run
  bool converted_ = false;     // out_ holds picture_ as bitmap rows
  int64_t pictureFirst_ = -1;  // picture_ shows frames pictureFirst_..resolved_
  int64_t resolved_ = -1;
  Status damage_;             // the failure of the last damaged picture
  int64_t damageStart_ = -1;  // the start it was decoded from
  int64_t damagedFrame_ = -1;
};

Status LibavDecoder::Allocate(const AVCodec& codec) {
  codec_ = &codec;
  restartAtKeys_ = KeyFramesStandAlone(codec.id);
  packet_.reset(av_packet_alloc());
  incoming_.reset(av_frame_alloc());
  picture_.reset(av_frame_alloc());
  if (!packet_ || !incoming_ || !picture_) {
    return Status::Error(what_ + ": out of memory opening the " + codec.name + " decoder");
  }
  return Status::Ok();
}

Status LibavDecoder::Open(const AVCodec& codec, uint32_t tag, const BitmapInfoHeader& format,
                          std::span<const uint8_t> extradata) {
  if (Status s = Allocate(codec); !s) return s;
  tag_ = tag;
  bitCount_ = format.bitCount;
  extradata_.assign(extradata.begin(), extradata.end());
  return OpenContext();
}

Status LibavDecoder::Open(const AVCodec& codec, const AVCodecParameters& parameters) {
  if (Status s = Allocate(codec); !s) return s;
  parameters_.reset(avcodec_parameters_alloc());
  if (!parameters_ || avcodec_parameters_copy(parameters_.get(), &parameters) < 0) {
    return Status::Error(what_ + ": out of memory for the codec parameters");
  }
  return OpenContext();
}

// A decoder of its own for each start: state a damaged frame left unset (a
// header the decoder skipped) cannot come from the frames decoded before.
Status LibavDecoder::OpenContext() {
  context_.reset(avcodec_alloc_context3(codec_));
  if (!context_) {
    return Status::Error(what_ + ": out of memory opening the " + codec_->name + " decoder");
  }
  if (Status s = Describe(); !s) return s;
  AVCodecContext& c = *context_;
  c.thread_count = 1;  // pictures in feeding order: frame-exact counting
  c.max_pixels = kMaxFramePixels;
  libav::ClearLastLogLine();
  int r = avcodec_open2(&c, codec_, nullptr);
  if (r < 0) {
    return Status::Error(what_ + ": the " + codec_->name +
                         " decoder refused the stream: " + libav::ErrorText(r));
  }
  fresh_ = true;
  return Status::Ok();
}

// The stream as the demuxer described it, or as the AVI's format says.
Status LibavDecoder::Describe() {
  AVCodecContext& c = *context_;
  if (parameters_) {
    int r = avcodec_parameters_to_context(&c, parameters_.get());
    if (r < 0) return Status::Error(what_ + ": the codec parameters: " + libav::ErrorText(r));
    return Status::Ok();
  }
  c.codec_tag = tag_;
  c.width = header_.width;
  c.height = header_.height;
  c.bits_per_coded_sample = bitCount_;
  if (!extradata_.empty()) {
    c.extradata =
        static_cast<uint8_t*>(av_mallocz(extradata_.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!c.extradata) return Status::Error(what_ + ": out of memory for the codec data");
    std::memcpy(c.extradata, extradata_.data(), extradata_.size());
    c.extradata_size = int(extradata_.size());
  }
  return Status::Ok();
}

Result<std::span<const uint8_t>> LibavDecoder::GetFrame(int64_t n) {
  if (Status s = Locate(n); !s) return s;
  return Deliver(n);
}

// Converts straight into the caller's rows unless the bitmap is already made.
Status LibavDecoder::CopyFrameRows(int64_t n, uint8_t* rows, size_t size) {
  if (Status s = Locate(n); !s) return s;
  size_t bytes = size_t(rowBytes_) * size_t(header_.height);
  if (converted_ || size < bytes) {
    Result<std::span<const uint8_t>> dib = Deliver(n);
    if (!dib) return dib.status();
    std::memcpy(rows, out_.pixels(), std::min(size, bytes));
    return Status::Ok();
  }
  Status s = converter_.Convert(*picture_, header_.width, header_.height, rows, rowBytes_);
  if (!s) return Fail(n, s.message());
  return Status::Ok();
}

// Converted top-down where the scaler writes them, with no copy after.
Status LibavDecoder::DecodeRows(int64_t n, std::vector<uint8_t>& buffer, PixelRows& rows,
                                YuvPicture* planes, Status* planesStatus) {
  if (Status s = Locate(n); !s) return s;
  uint8_t* top = libav::PictureToDib::TopDownBlock(header_.width, header_.height, buffer);
  Status s = converter_.ConvertTopDown(*picture_, header_.width, header_.height, top, rowBytes_);
  if (!s) return Fail(n, s.message());
  libav::PictureToDib::DescribeTopDown(top, header_.width, header_.height, rowBytes_, rows);
  if (planes) *planesStatus = BorrowPlanes(n, *planes);
  return Status::Ok();
}

// The picture itself, when the scaler takes it; a picture it does not take
// fails in DecodeRows as it always has.
Status LibavDecoder::DecodeLent(int64_t n, LentPicture& lent, std::vector<uint8_t>& buffer,
                                PixelRows& rows, YuvPicture* planes, Status* planesStatus) {
  lent.Clear();
  if (Status s = Locate(n); !s) return s;
  std::shared_ptr<const AVFrame> shared;
  if (converter_.CanConvert(*picture_, header_.width, header_.height))
    shared = libav::ShareFrame(*picture_);
  if (!shared) return DecodeRows(n, buffer, rows, planes, planesStatus);
  lent.Hold(shared, header_.width, header_.height, rowBytes_);
  rows = PixelRows{};
  if (planes) *planesStatus = BorrowPlanes(n, *planes, std::move(shared));
  return Status::Ok();
}

// 4:2:0 pictures lend their planes, held by a reference of the picture's own
// (`shared`, when the caller has made one already).
Status LibavDecoder::BorrowPlanes(int64_t n, YuvPicture& picture,
                                  std::shared_ptr<const AVFrame> shared) {
  const AVFrame& frame = *picture_;
  bool lendable = frame.format == AV_PIX_FMT_YUV420P && frame.width > 0 && frame.height > 0 &&
                  frame.linesize[0] > 0 && frame.linesize[1] > 0 && frame.linesize[2] > 0;
  if (lendable && !shared) shared = libav::ShareFrame(frame);
  if (!lendable || !shared) return CopyPlanes(n, picture);
  const uint8_t* planes[3] = {shared->data[0], shared->data[1], shared->data[2]};
  picture.Borrow(shared->width, shared->height, planes, shared->linesize, shared);
  return Status::Ok();
}

// The decoder's own planes, before any conversion to BGR.
Status LibavDecoder::CopyPlanes(int64_t n, YuvPicture& picture) {
  if (Status s = Locate(n); !s) return s;
  Status s = planes_.Convert(*picture_, picture);
  if (!s) return Fail(n, s.message());
  return Status::Ok();
}

Status LibavDecoder::Locate(int64_t n) {
  int64_t count = source_.FrameCount();
  if (n < 0 || n >= count) {
    return Status::Error(what_ + ": frame " + std::to_string(n) + " is outside 0.." +
                         std::to_string(count - 1));
  }
  if (Covers(n)) return Status::Ok();
  if (!valid_ || n < Frontier()) {
    if (Status s = RestartAt(StartFor(n), n); !s) return s;
  } else if (AtStandAloneKeyFrame(n)) {
    if (Status s = RestartAt({n, 0}, n); !s) return s;
  } else if (n > nextFeed_ && source_.KeyFrameAtOrBefore(n) > nextFeed_) {
    // Ahead past a key frame: start afresh unless the start for n lies behind
    // us, where going on is decoding from it too. Finding the start may read
    // frames, so reading in order does not ask.
    if (DecodeStart start = StartFor(n); start.frame > nextFeed_) {
      if (Status s = RestartAt(start, n); !s) return s;
    }
  }
  for (;;) {
    bool orphan = false;
    Status s = DecodeUntil(n, orphan);
    if (!s) return s;
    if (!orphan) return Status::Ok();
    // Only dropped frames since the key frame: look further back for a picture.
    if (runStart_ == 0) {
      valid_ = false;
      return Status::Error(what_ + ": frame " + std::to_string(n) +
                           " is dropped and no picture precedes it");
    }
    if (Status s = RestartAt(StartFor(runStart_ - 1), n); !s) return s;
  }
}

// The damage a restart for frame n would meet again fails at once.
Status LibavDecoder::RestartAt(const DecodeStart& start, int64_t n) {
  if (KnownDamage(start, n)) return damage_;
  return Restart(start);
}

// Reading in order reaches a key frame that nothing before it is needed for:
// it is decoded as a jump to it would decode it, so that its picture and those
// after it never depend on what came before (a damaged key frame may leave
// state of earlier frames in use).
bool LibavDecoder::AtStandAloneKeyFrame(int64_t n) const {
  if (!restartAtKeys_ || n != nextFeed_ || n == runStart_ || !queue_.empty() || draining_)
    return false;
  if (source_.KeyFrameAtOrBefore(n) != n) return false;
  DecodeStart start = StartFor(n);
  return start.frame == n && start.leading == 0;
}

// The frames a start cannot give (B-frames that show before its key frame
// and need the pictures before it) come first in display order: they wait
// as frames without a picture of their own, so that the key frame's picture,
// the first one out, lands on the frame after them.
Status LibavDecoder::Restart(const DecodeStart& start) {
  queue_.clear();
  valid_ = true;
  runStart_ = nextFeed_ = start.frame;
  leadingLeft_ = start.leading;
  draining_ = drained_ = false;
  havePicture_ = converted_ = false;
  pictureFirst_ = resolved_ = -1;
  if (fresh_) return Status::Ok();
  Status opened = OpenContext();
  if (!opened) valid_ = false;
  return opened;
}

Status LibavDecoder::DecodeUntil(int64_t n, bool& orphan) {
  while (!Covers(n)) {
    bool progressed = false;
    Status s = ResolveFront(n, orphan, progressed);
    if (!s || orphan) return s;
    if (progressed) continue;
    if (nextFeed_ < source_.FrameCount()) {
      s = Feed();
      if (!s) return s;
    } else if (!draining_) {
      avcodec_send_packet(context_.get(), nullptr);
      draining_ = true;
    } else if (queue_.empty()) {
      return Fail(n, "the decoder ended without its picture");
    }
  }
  return Status::Ok();
}

// Settles the oldest waiting frame when its picture is known; `progressed`
// says whether it did.
Status LibavDecoder::ResolveFront(int64_t n, bool& orphan, bool& progressed) {
  if (queue_.empty()) return Status::Ok();
  if (queue_.front().coded) {
    bool got = false;
    Status s = Receive(got);
    if (!s) return Fail(queue_.front().frame, s.message());
    if (got && Damaged(*incoming_)) {
      return FailDamaged(queue_.front().frame,
                         "the picture is damaged (" + DamageText(*incoming_) + ")");
    }
    if (got) {
      av_frame_unref(picture_.get());
      av_frame_move_ref(picture_.get(), incoming_.get());
      havePicture_ = true;
      converted_ = false;
      pictureFirst_ = resolved_ = queue_.front().frame;
      queue_.pop_front();
      progressed = true;
      return Status::Ok();
    }
    MarkSkippedFrame();
    // A drained decoder gives no more pictures: the rest repeat the last one.
    if (drained_) queue_.front().coded = false;
    if (queue_.front().coded) return Status::Ok();
  }
  // A dropped frame shows the picture before it.
  int64_t frame = queue_.front().frame;
  queue_.pop_front();
  progressed = true;
  if (havePicture_) {
    resolved_ = frame;
  } else if (frame == n) {
    orphan = true;
  }
  return Status::Ok();
}

// More frames waiting than the decoder's reordering delay, with nothing to
// receive: the frame fed last gave no picture (a not-coded frame, or data the
// decoder skipped), so it shows the picture before it.
void LibavDecoder::MarkSkippedFrame() {
  if (draining_ || queue_.empty()) return;
  Pending& last = queue_.back();
  if (!last.coded || last.frame != nextFeed_ - 1) return;
  int64_t waiting = 0;
  for (const Pending& p : queue_) waiting += p.coded ? 1 : 0;
  if (waiting > context_->has_b_frames) last.coded = false;
}

Status LibavDecoder::Feed() {
  int64_t frame = nextFeed_;
  Status s = source_.ReadFrame(frame, data_);
  if (!s) return Fail(frame, s.message());
  ++nextFeed_;
  bool shown = leadingLeft_ == 0;
  if (!shown) --leadingLeft_;
  if (data_.empty()) {
    queue_.push_back({frame, false});
    return Status::Ok();
  }
  if (!packetData_.Fill(data_, *packet_)) return Fail(frame, "out of memory");
  fresh_ = false;
  packet_->pts = packet_->dts = frame;
  libav::ClearLastLogLine();
  int r = avcodec_send_packet(context_.get(), packet_.get());
  while (r == AVERROR(EAGAIN)) {
    // More pictures than frames fed: drop the extra one to keep the count.
    int got = avcodec_receive_frame(context_.get(), incoming_.get());
    if (got < 0) {
      r = got == AVERROR(EAGAIN) ? AVERROR_BUG : got;
      break;
    }
    r = avcodec_send_packet(context_.get(), packet_.get());
  }
  av_packet_unref(packet_.get());
  if (r < 0) return Fail(frame, "cannot decode: " + libav::ErrorText(r));
  queue_.push_back({frame, shown});
  return Status::Ok();
}

Status LibavDecoder::Receive(bool& got) {
  got = false;
  if (drained_) return Status::Ok();
  int r = avcodec_receive_frame(context_.get(), incoming_.get());
  if (r == AVERROR(EAGAIN)) return Status::Ok();
  if (r == AVERROR_EOF) {
    drained_ = true;
    return Status::Ok();
  }
  if (r < 0) return Status::Error("cannot decode: " + libav::ErrorText(r));
  got = true;
  return Status::Ok();
}

Result<std::span<const uint8_t>> LibavDecoder::Deliver(int64_t n) {
  if (!converted_) {
    if (!out_.allocated()) out_.Allocate(header_, {});
    Status s =
        converter_.Convert(*picture_, header_.width, header_.height, out_.pixels(), rowBytes_);
    if (!s) return Fail(n, s.message());
    converted_ = true;
  }
  return out_.bytes();
}

}  // namespace

Result<std::unique_ptr<FrameDecoder>> OpenLibavDecoder(const AviStreamInfo& info,
                                                       const BitmapInfoHeader& header,
                                                       std::span<const uint8_t> format,
                                                       const FrameSource& source) {
  libav::InstallLogCapture();
  uint32_t tag = header.compression;
  int id = CodecIdForFourCC(tag);
  if (id == AV_CODEC_ID_NONE && info.fccHandler != 0) {
    id = CodecIdForFourCC(info.fccHandler);
    if (id != AV_CODEC_ID_NONE) tag = info.fccHandler;
  }
  std::string what = "FourCC '" + FourCCToText(tag) + "'";
  if (id == AV_CODEC_ID_NONE) {
    std::string handler = info.fccHandler != 0 && info.fccHandler != header.compression
                              ? " (stream handler '" + FourCCToText(info.fccHandler) + "')"
                              : "";
    return Status::Error("no decoder knows " + what + handler);
  }
  const AVCodec* codec = avcodec_find_decoder(AVCodecID(id));
  if (!codec) {
    return Status::Error(what + ": this libavcodec has no " + avcodec_get_name(AVCodecID(id)) +
                         " decoder");
  }
  int height = header.height < 0 ? -header.height : header.height;
  auto decoder = std::make_unique<LibavDecoder>(source, what, header.width, height);
  Status s = decoder->Open(*codec, tag, header,
                           format.size() > 40 ? format.subspan(40) : std::span<const uint8_t>());
  if (!s) return s;
  std::unique_ptr<FrameDecoder> result = std::move(decoder);
  return result;
}

Result<std::unique_ptr<FrameDecoder>> OpenDemuxedDecoder(const AVCodecParameters& parameters,
                                                         const std::string& what,
                                                         const FrameSource& source) {
  libav::InstallLogCapture();
  const AVCodec* codec = avcodec_find_decoder(parameters.codec_id);
  if (!codec) {
    return Status::Error(what + ": this libavcodec has no " +
                         avcodec_get_name(parameters.codec_id) + " decoder");
  }
  auto decoder = std::make_unique<LibavDecoder>(source, what, parameters.width, parameters.height);
  Status s = decoder->Open(*codec, parameters);
  if (!s) return s;
  std::unique_ptr<FrameDecoder> result = std::move(decoder);
  return result;
}

}  // namespace zembrel
