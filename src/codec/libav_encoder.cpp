/*
 * Compresses bitmap frames through libavcodec, taking one sample back for each picture sent.
 * OpenLibavEncoder finds the codec by name and has LibavEncoder configure and open a context;
 * after that NewPicture makes a picture, Convert fills it from bitmap pixels, and EncodePicture
 * sends it and collects its packet in the same call. Converting and compressing count their frames
 * separately, so they can work on different threads with pictures passed between them. Encoders
 * that share tables also share one lock across all instances, held exclusively to open and jointly
 * to compress.
 */
#include "codec/libav_encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "avi/fourcc.h"
#include "codec/encoder_setup.h"
#include "codec/libav.h"
#include "codec/libav_picture.h"

namespace zembrel {

namespace {

// A codec that lists no formats passes here, leaving avcodec_open2 to judge; a list ends at
// AV_PIX_FMT_NONE.
bool CodecTakes(const AVCodec& codec, AVPixelFormat format) {
  if (!codec.pix_fmts) return true;
  for (const AVPixelFormat* f = codec.pix_fmts; *f != AV_PIX_FMT_NONE; ++f) {
    if (*f == format) return true;
  }
  return false;
}

// Opening an Xvid encoder initialises Xvid's tables, which all its encoders
// share, anew: no encoder may be compressing meanwhile, or it reads tables
// half written (and makes other samples on other thread counts).
std::shared_mutex& SharedTablesLock() {
  // A function-local static, so every encoder in the process gets the same lock, built on first
  // use even if two threads arrive together.
  static std::shared_mutex lock;
  return lock;
}

bool RewritesSharedTables(const std::string& encoder) { return encoder == "libxvid"; }

class LibavEncoder : public FrameEncoder {
 public:
  LibavEncoder(std::string what, uint32_t fourcc) : what_(std::move(what)), fourcc_(fourcc) {}

  Status Open(const AVCodec& codec, const EncoderEntry& entry, const CompressionOptions& options,
              const BitmapInfoHeader& input, int framesPerSecond, int threads);

  uint32_t FourCC() const override { return fourcc_; }
  std::vector<uint8_t> OutputFormat() const override;
  std::string PictureKind() const override;
  Result<std::unique_ptr<EncoderPicture>> NewPicture() const override;
  Status Convert(std::span<const uint8_t> pixels, EncoderPicture& picture) override;
  Status EncodePicture(const EncoderPicture& picture, bool key, EncodedSample& out) override;
  Status CopyPicture(const EncoderPicture& from, EncoderPicture& to) const override {
    return pictures_.Copy(from, to);
  }
  // Both counters move together, so after StartAt(100) the next picture converted and the next one
  // compressed both count as frame 100. They are plain integers: call this while no other thread
  // is converting or compressing.
  void StartAt(int64_t frame) override { frames_ = converted_ = frame; }

 private:
  // frames_ advances only after a sample was taken, so here it still numbers the frame being
  // compressed.
  Status Fail(const std::string& message) const {
    return Status::Error(what_ + ", frame " + std::to_string(frames_) + ": " + message);
  }
  Status TakeSample(EncodedSample& out);

  std::string what_;
  uint32_t fourcc_;
  libav::CodecContextPtr context_;
  libav::FramePtr frame_;  // this encoder's reference to the picture being sent
  libav::PacketPtr packet_;
  libav::EncoderPictures pictures_;
  int64_t frames_ = 0;     // compressed
  int64_t converted_ = 0;  // converted
  bool sharedTables_ = false;
  int keyQuality_ = 0;  // the key frames' lambda, 0: the others'
};

Status LibavEncoder::Open(const AVCodec& codec, const EncoderEntry& entry,
                          const CompressionOptions& options, const BitmapInfoHeader& input,
                          int framesPerSecond, int threads) {
  // An unknown format name gives AV_PIX_FMT_NONE and fails like a format the codec does not list.
  AVPixelFormat format = av_get_pix_fmt(entry.pixelFormat.c_str());
  if (format == AV_PIX_FMT_NONE || !CodecTakes(codec, format)) {
    return Status::Error(what_ + ": the encoder does not take " + entry.pixelFormat + " pictures");
  }
  // A negative height marks a top-down bitmap; the codec gets the plain size, 480 for -480.
  int height = input.height < 0 ? -input.height : input.height;
  if (entry.evenSize && (input.width % 2 != 0 || height % 2 != 0)) {
    return Status::Error(what_ + ": the encoder needs an even width and height, not " +
                         std::to_string(input.width) + "x" + std::to_string(height));
  }
  context_.reset(avcodec_alloc_context3(&codec));
  frame_.reset(av_frame_alloc());
  packet_.reset(av_packet_alloc());
  if (!context_ || !frame_ || !packet_) return Status::Error(what_ + ": out of memory");
  AVCodecContext& c = *context_;
  c.width = input.width;
  c.height = height;
  c.pix_fmt = format;
  // One tick is one frame, so pts can be the bare frame number: at 25 frames per second, pts 50
  // lies at 2 seconds.
  c.time_base = AVRational{1, framesPerSecond};
  c.framerate = AVRational{framesPerSecond, 1};
  c.codec_tag = fourcc_;
  Status s = libav::ConfigureEncoder(entry, options, c);
  if (!s) return Status::Error(what_ + ": " + s.message());
  // Set after ConfigureEncoder so that a positive count has the last word; 0 keeps what the
  // context already holds.
  if (threads > 0) c.thread_count = threads;
  // Applies only with a fixed quantiser. global_quality is in lambda units, FF_QP2LAMBDA to a
  // quantiser step: quantiser 4 with offset 2 gives key frames 2, and offset 5 would give -1, so
  // it stops at 1.
  if (options.keyQualityOffset > 0 && (c.flags & AV_CODEC_FLAG_QSCALE)) {
    int quality = c.global_quality / FF_QP2LAMBDA;
    keyQuality_ = FF_QP2LAMBDA * std::max(1, quality - options.keyQualityOffset);
  }
  libav::ClearLastLogLine();
  sharedTables_ = RewritesSharedTables(entry.encoder);
  int r;
  if (sharedTables_) {
    // Waits until every EncodePicture holding the lock jointly has returned, and is released as
    // soon as the codec is open.
    std::unique_lock lock(SharedTablesLock());
    r = avcodec_open2(&c, &codec, nullptr);
  } else {
    r = avcodec_open2(&c, &codec, nullptr);
  }
  if (r < 0)
    return Status::Error(what_ + ": the encoder refused the settings: " + libav::ErrorText(r));
  s = pictures_.Open(input, format);
  if (!s) return Status::Error(what_ + ": " + s.message());
  return Status::Ok();
}

// biBitCount: what the codec reports (HuffYUV's decoder needs it), else 24 as
// the VfW codecs write.
std::vector<uint8_t> LibavEncoder::OutputFormat() const {
  const AVCodecContext& c = *context_;
  BitmapInfoHeader h;
  h.width = c.width;
  h.height = c.height;
  h.planes = 1;
  h.bitCount = uint16_t(c.bits_per_coded_sample > 0 ? c.bits_per_coded_sample : 24);
  h.compression = fourcc_;
  // The size of a 24-bit picture without row padding, whatever bitCount says: 640x480 gives
  // 921600.
  h.sizeImage = uint32_t(c.width) * uint32_t(c.height) * 3;
  std::vector<uint8_t> format;
  AppendBitmapInfoHeader(format, h);
  // The codec's own setup data follows the header, where a decoder looks for it. It comes from the
  // context, so Open must have succeeded first.
  if (c.extradata && c.extradata_size > 0) {
    format.insert(format.end(), c.extradata, c.extradata + c.extradata_size);
  }
  return format;
}

std::string LibavEncoder::PictureKind() const { return pictures_.Kind(); }

Result<std::unique_ptr<EncoderPicture>> LibavEncoder::NewPicture() const { return pictures_.New(); }

// Counts its own frames: frames_ belongs to the compressing thread.
Status LibavEncoder::Convert(std::span<const uint8_t> pixels, EncoderPicture& picture) {
  Status s = pictures_.Convert(pixels, picture);
  if (!s)
    return Status::Error(what_ + ", frame " + std::to_string(converted_) + ": " + s.message());
  // A failed conversion is not counted, so the next attempt keeps the same number.
  ++converted_;
  return Status::Ok();
}

// Sends a reference of its own, so that the picture itself is only read.
Status LibavEncoder::EncodePicture(const EncoderPicture& picture, bool key, EncodedSample& out) {
  const AVFrame* shared = pictures_.FrameOf(picture);
  if (!shared) return Fail("the picture is not of the encoder's format");
  if (av_frame_ref(frame_.get(), shared) < 0) return Fail("out of memory");
  frame_->pts = frames_;
  // Without a forced key frame the encoder chooses the type itself and may still make one;
  // TakeSample reads the outcome from the packet.
  frame_->pict_type = key ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
  frame_->key_frame = key ? 1 : 0;
  frame_->quality = key && keyQuality_ > 0 ? keyQuality_ : context_->global_quality;
  libav::ClearLastLogLine();
  // Declared outside the condition so that the lock, once taken, lasts through TakeSample to the
  // return. For other encoders it stays empty and locks nothing.
  std::shared_lock<std::shared_mutex> tables;
  if (sharedTables_) tables = std::shared_lock(SharedTablesLock());
  int r = avcodec_send_frame(context_.get(), frame_.get());
  // Released before the result is checked: av_frame_ref needs a blank frame_ next time, after a
  // refusal too.
  av_frame_unref(frame_.get());
  if (r < 0) return Fail("the encoder refused the frame: " + libav::ErrorText(r));
  Status s = TakeSample(out);
  if (s) ++frames_;
  return s;
}

// Exactly one packet must come back for the frame just sent.
Status LibavEncoder::TakeSample(EncodedSample& out) {
  int r = avcodec_receive_packet(context_.get(), packet_.get());
  // EAGAIN means the encoder wants more input first, as with B-frames or lookahead; such settings
  // fail at the first frame held back.
  if (r == AVERROR(EAGAIN)) return Fail("the encoder held the frame back (it has a delay)");
  if (r < 0) return Fail("encoding failed: " + libav::ErrorText(r));
  // Copied out because the bytes belong to the packet, which is released just below.
  out.data.assign(packet_->data, packet_->data + packet_->size);
  out.key = (packet_->flags & AV_PKT_FLAG_KEY) != 0;
  av_packet_unref(packet_.get());
  // The second call must find nothing waiting, or later samples would be paired with the wrong
  // frames.
  r = avcodec_receive_packet(context_.get(), packet_.get());
  if (r != AVERROR(EAGAIN)) {
    av_packet_unref(packet_.get());
    return Fail("the encoder gave more than one sample for the frame");
  }
  return Status::Ok();
}

}  // namespace

Result<std::unique_ptr<FrameEncoder>> OpenLibavEncoder(const EncoderEntry& entry,
                                                       const CompressionOptions& options,
                                                       const BitmapInfoHeader& input,
                                                       int framesPerSecond, int threads) {
  libav::InstallLogCapture();
  // A FourCC in the options wins; with 0 the entry's first one is used, so its list must not be
  // empty.
  uint32_t fourcc = options.fourcc != 0 ? options.fourcc : TextToFourCC(entry.fourccs.front());
  std::string what = "encoder " + entry.encoder + " (" + FourCCToText(fourcc) + ")";
  const AVCodec* codec = avcodec_find_encoder_by_name(entry.encoder.c_str());
  if (!codec) return Status::Error(what + ": not in this libavcodec");
  auto encoder = std::make_unique<LibavEncoder>(what, fourcc);
  Status s = encoder->Open(*codec, entry, options, input, framesPerSecond, threads);
  if (!s) return s;
  std::unique_ptr<FrameEncoder> result = std::move(encoder);
  return result;
}

}  // namespace zembrel
