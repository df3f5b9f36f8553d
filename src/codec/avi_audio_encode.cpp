// The decoding side of AviAudio: audio an AVI does not carry well, decoded
// once and encoded to MP3 (or converted to 16-bit PCM) frame after frame.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include "codec/avi_audio.h"
#include "codec/demuxed_frame_source.h"
#include "codec/libav.h"

namespace zembrel {
namespace {

struct SwrDeleter {
  // swr_free wants the address of a pointer and sets it to null; here that is only the parameter's
  // own copy.
  void operator()(SwrContext* context) const { swr_free(&context); }
};
struct FifoDeleter {
  void operator()(AVAudioFifo* fifo) const { av_audio_fifo_free(fifo); }
};

// Decoded frames in, converted to the output's sample format, layout and
// rate, and handed on in frames of the encoder's size (PCM: as they come).
class AudioConverter {
 public:
  // Output is appended to the caller's two vectors, held by reference, so they must outlive the
  // converter. One of the Open methods comes first, then Add for each decoded frame, then Finish
  // once.
  AudioConverter(std::vector<uint8_t>& bytes, std::vector<int64_t>& chunkEnds)
      : bytes_(bytes), chunkEnds_(chunkEnds) {}

  Status OpenMp3(int rate, int channels, int kbps) {
    const AVCodec* codec = avcodec_find_encoder_by_name("libmp3lame");
    if (!codec) return Status::Error("this FFmpeg has no MP3 encoder (libmp3lame)");
    encoder_.reset(avcodec_alloc_context3(codec));
    if (!encoder_) return Status::Error("out of memory for the MP3 encoder");
    // The first format the encoder lists is taken, and Output hands the same one to the resampler
    // and the queue, so frames arrive in the layout the encoder was opened with.
    encoder_->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16P;
    encoder_->sample_rate = rate;
    av_channel_layout_default(&encoder_->ch_layout, channels);
    encoder_->bit_rate = int64_t(kbps) * 1000;
    // One tick is one sample, which is why Encode can use a running sample count as the timestamp.
    encoder_->time_base = AVRational{1, rate};
    libav::ClearLastLogLine();
    int r = avcodec_open2(encoder_.get(), codec, nullptr);
    if (r < 0) return Status::Error("the MP3 encoder refused: " + libav::ErrorText(r));
    return Output(encoder_->sample_fmt, rate, channels);
  }

  // No encoder is made here, and a null encoder_ is what tells Convert and Finish that the output
  // is plain PCM.
  Status OpenPcm(int rate, int channels) { return Output(AV_SAMPLE_FMT_S16, rate, channels); }

  Status Add(const AVFrame& frame) {
    // The resampler waits for the first decoded frame, because the input format, layout and rate
    // are read from that frame.
    if (!swr_) {
      if (Status s = OpenResampler(frame); !s) return s;
    }
    return Convert(frame.extended_data, frame.nb_samples);
  }

  // What the resampler holds back, the last short frame, the encoder's delay.
  Status Finish() {
    // Without a single Add there is no resampler, and so nothing to flush.
    if (swr_) {
      if (Status s = Convert(nullptr, 0); !s) return s;
    }
    if (!encoder_) return Status::Ok();
    // The queue has to be emptied before the null frame goes out, since an encoder takes no more
    // samples after it.
    if (Status s = Encode(true); !s) return s;
    return Receive(nullptr);
  }

 private:
  Status Output(AVSampleFormat format, int rate, int channels) {
    format_ = format;
    rate_ = rate;
    av_channel_layout_default(&layout_, channels);
    // 4096 samples is only the starting size; av_audio_fifo_write enlarges the queue when more
    // arrives.
    fifo_.reset(av_audio_fifo_alloc(format, channels, 4096));
    converted_.reset(av_frame_alloc());
    packet_.reset(av_packet_alloc());
    if (!fifo_ || !converted_ || !packet_) return Status::Error("out of memory for the audio");
    return Status::Ok();
  }

  Status OpenResampler(const AVFrame& frame) {
    AVChannelLayout in = {};
    // A decoder may give a channel count without saying which speakers are meant. The usual layout
    // for that count is assumed then, with at least one channel.
    if (frame.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || frame.ch_layout.nb_channels <= 0) {
      av_channel_layout_default(&in, std::max(frame.ch_layout.nb_channels, 1));
    } else if (av_channel_layout_copy(&in, &frame.ch_layout) < 0) {
      return Status::Error("out of memory for the audio layout");
    }
    SwrContext* swr = nullptr;
    int r = swr_alloc_set_opts2(&swr, &layout_, format_, rate_, &in, AVSampleFormat(frame.format),
                                frame.sample_rate, 0, nullptr);
    // The resampler keeps its own copy of the layout, so this one can go whether or not the call
    // succeeded.
    av_channel_layout_uninit(&in);
    swr_.reset(swr);
    if (r < 0 || swr_init(swr) < 0)
      return Status::Error("its audio cannot be converted: " + libav::ErrorText(r < 0 ? r : -1));
    return Status::Ok();
  }

  // `frame` becomes room for `samples` of the output's format.
  bool Allocate(AVFrame& frame, int samples) {
    // converted_ is reused for each call, so its old buffer is let go first. Format, layout and
    // sample count must be set before av_frame_get_buffer, which works out the buffer size from
    // them.
    av_frame_unref(&frame);
    frame.format = format_;
    frame.sample_rate = rate_;
    frame.nb_samples = samples;
    return av_channel_layout_copy(&frame.ch_layout, &layout_) >= 0 &&
           av_frame_get_buffer(&frame, 0) >= 0;
  }

  // Null data with 0 samples makes swr_convert flush what it still holds, which is how Finish
  // calls this.
  Status Convert(uint8_t** data, int samples) {
    // This is an upper bound including samples held from earlier calls; `got` below is the real
    // count, and only that many are passed on.
    int room = swr_get_out_samples(swr_.get(), samples);
    if (room <= 0) return Status::Ok();
    if (!Allocate(*converted_, room)) return Status::Error("out of memory for the converted audio");
    int got = swr_convert(swr_.get(), converted_->extended_data, room,
                          const_cast<const uint8_t**>(data), samples);
    if (got < 0) return Status::Error("its audio cannot be converted: " + libav::ErrorText(got));
    if (!encoder_) {
      // 16-bit interleaved samples all lie in data[0], 2 bytes per channel: 1024 stereo samples
      // make 1024 * 2 * 2 = 4096 bytes. No chunk ends are recorded for PCM.
      size_t bytes = size_t(got) * size_t(layout_.nb_channels) * 2;
      bytes_.insert(bytes_.end(), converted_->data[0], converted_->data[0] + bytes);
      return Status::Ok();
    }
    if (av_audio_fifo_write(fifo_.get(), reinterpret_cast<void**>(converted_->extended_data), got) <
        got)
      return Status::Error("out of memory for the audio");
    return Encode(false);
  }

  // Whole encoder frames from the queue; at the end the short rest too.
  Status Encode(bool last) {
    int size = encoder_->frame_size > 0 ? encoder_->frame_size : 1152;
    // With a frame size of 1152 and 3000 samples queued, two frames go out and 696 samples wait
    // for the next call. With `last` set they go out as a short third frame, which an encoder of
    // fixed frame size accepts only at the end.
    while (av_audio_fifo_size(fifo_.get()) >= size ||
           (last && av_audio_fifo_size(fifo_.get()) > 0)) {
      int samples = std::min(size, av_audio_fifo_size(fifo_.get()));
      libav::FramePtr frame(av_frame_alloc());
      if (!frame || !Allocate(*frame, samples)) return Status::Error("out of memory for the audio");
      av_audio_fifo_read(fifo_.get(), reinterpret_cast<void**>(frame->extended_data), samples);
      // Timestamps run 0, 1152, 2304 and so on, in samples.
      frame->pts = sent_;
      sent_ += samples;
      if (Status s = Receive(frame.get()); !s) return s;
    }
    return Status::Ok();
  }

  // Sends `frame` (null: the end) and keeps every packet that comes back.
  Status Receive(const AVFrame* frame) {
    libav::ClearLastLogLine();
    int r = avcodec_send_frame(encoder_.get(), frame);
    if (r < 0) return Status::Error("the MP3 encoder failed: " + libav::ErrorText(r));
    // Draining until the encoder asks for more input keeps the next avcodec_send_frame from being
    // turned away with EAGAIN. After the null frame the loop ends with AVERROR_EOF instead.
    for (;;) {
      r = avcodec_receive_packet(encoder_.get(), packet_.get());
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return Status::Ok();
      if (r < 0) return Status::Error("the MP3 encoder failed: " + libav::ErrorText(r));
      bytes_.insert(bytes_.end(), packet_->data, packet_->data + packet_->size);
      // The end is noted after the bytes are added, so a chunk runs from the previous end (0 for
      // the first) to its own: two packets of 576 bytes give 576 and 1152.
      chunkEnds_.push_back(int64_t(bytes_.size()));
      av_packet_unref(packet_.get());
    }
  }

  std::vector<uint8_t>& bytes_;
  std::vector<int64_t>& chunkEnds_;
  libav::CodecContextPtr encoder_;
  std::unique_ptr<SwrContext, SwrDeleter> swr_;
  std::unique_ptr<AVAudioFifo, FifoDeleter> fifo_;
  libav::FramePtr converted_;
  libav::PacketPtr packet_;
  AVSampleFormat format_ = AV_SAMPLE_FMT_S16;
  AVChannelLayout layout_ = {};
  int rate_ = 0;
  // Samples handed to the encoder so far, which is also the next frame's timestamp.
  int64_t sent_ = 0;
};

}  // namespace

// Damaged packets the decoder refuses are left out, as ffmpeg leaves them;
// audio of which nothing decodes is a failure.
Status AviAudio::Encode() const {
  auto opened = OpenDemuxer(path_, streamIndex_);
  if (!opened) return opened.status();
  // The stream belongs to the demuxer in `opened`, which therefore has to live as long as this
  // reference.
  const AVStream& stream = *(*opened)->streams[streamIndex_];
  const AVCodec* codec = avcodec_find_decoder(stream.codecpar->codec_id);
  if (!codec) return Status::Error("this FFmpeg has no decoder for its audio");
  libav::CodecContextPtr decoder(avcodec_alloc_context3(codec));
  libav::PacketPtr packet(av_packet_alloc());
  libav::FramePtr frame(av_frame_alloc());
  if (!decoder || !packet || !frame) return Status::Error("out of memory for the audio decoder");
  avcodec_parameters_to_context(decoder.get(), stream.codecpar);
  decoder->pkt_timebase = stream.time_base;
  libav::ClearLastLogLine();
  if (int r = avcodec_open2(decoder.get(), codec, nullptr); r < 0)
    return Status::Error("the " + std::string(codec->name) +
                         " decoder refused its audio: " + libav::ErrorText(r));
  AudioConverter converter(bytes_, chunkEnds_);
  // More than two channels are mixed down by the resampler: 6 become 2, while mono stays mono.
  int channels = std::min(channels_, 2);
  Status opened2 = toPcm_ ? converter.OpenPcm(sampleRate_, channels)
                          : converter.OpenMp3(int(header_.rate), channels, mp3Kbps_);
  if (!opened2) return opened2;

  int64_t decoded = 0;
  // Hands each frame the decoder has ready to the converter. It runs after every packet, so the
  // decoder has room for the next one; only a converter failure is passed up.
  auto receive = [&]() -> Status {
    for (;;) {
      int r = avcodec_receive_frame(decoder.get(), frame.get());
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return Status::Ok();
      if (r < 0) return Status::Ok();  // a damaged frame: left out
      decoded += frame->nb_samples;
      Status s = converter.Add(*frame);
      av_frame_unref(frame.get());
      if (!s) return s;
    }
  };
  for (;;) {
    libav::ClearLastLogLine();
    int r = av_read_frame(opened->get(), packet.get());
    if (r == AVERROR_EOF) break;
    if (r < 0) return Status::Error("its audio cannot be read: " + libav::ErrorText(r));
    if (packet->stream_index == streamIndex_) avcodec_send_packet(decoder.get(), packet.get());
    av_packet_unref(packet.get());
    if (Status s = receive(); !s) return s;
  }
  // A null packet tells the decoder that the input is over, and the receive after it collects the
  // frames it was still holding back.
  avcodec_send_packet(decoder.get(), nullptr);
  if (Status s = receive(); !s) return s;
  if (decoded == 0) return Status::Error("none of its audio decodes");
  return converter.Finish();
}

}  // namespace zembrel
