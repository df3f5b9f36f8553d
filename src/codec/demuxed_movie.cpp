/*
 * Opens a movie through FFmpeg's demuxer, reads its video packets once and answers later questions
 * from the tables built then. Packets are numbered in decode order, and the lists of key frames
 * and decoding starts hold those numbers in ascending order for binary search. Where the rate is
 * variable, not whole or overridden, a second numbering is laid over them: output frames at a
 * constant whole rate, each naming a picture in presentation order. An empty shown_ means that
 * this second numbering is not in use and frames are packets one for one. Scan must come first,
 * since marking, indexing and retiming all work on its packets.
 */
#include "codec/demuxed_movie.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/encryption_info.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <climits>
#include <cmath>

#include "codec/demuxed_frame_source.h"
#include "codec/dib.h"
#include "codec/libav.h"
#include "codec/libav_decoder.h"
#include "codec/retimed_decoder.h"
#include "codec/rotated_decoder.h"

namespace zembrel {
namespace {

// How far apart in decode order a picture and one it shows out of order with
// may lie; reordering reaches a few frames, never this far.
constexpr int64_t kReorderReach = 64;

// The first video stream that is a movie, not a cover picture.
int FindVideoStream(const AVFormatContext& format) {
  // FFmpeg's own choice is preferred, but it may be an attached cover picture; then the first real
  // video stream is taken. The cast is there because the call takes a non-const context.
  int best = av_find_best_stream(const_cast<AVFormatContext*>(&format), AVMEDIA_TYPE_VIDEO, -1, -1,
                                 nullptr, 0);
  auto isMovie = [&](int i) {
    const AVStream& s = *format.streams[i];
    return s.codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
           !(s.disposition & AV_DISPOSITION_ATTACHED_PIC);
  };
  if (best >= 0 && isMovie(best)) return best;
  for (unsigned i = 0; i < format.nb_streams; ++i) {
    if (isMovie(int(i))) return int(i);
  }
  return -1;
}

// The average rate goes first, then the stream's base rate, then 25. Numerator and denominator are
// always positive, so Read can divide by the result.
AVRational FrameRateOf(const AVStream& stream) {
  for (AVRational r : {stream.avg_frame_rate, stream.r_frame_rate}) {
    if (r.num > 0 && r.den > 0) return r;
  }
  return AVRational{25, 1};
}

bool Encrypted(const AVPacket& packet) {
  return av_packet_get_side_data(&packet, AV_PKT_DATA_ENCRYPTION_INFO, nullptr) != nullptr;
}

// Sets `conversionHelps` only for a pixel format swscale cannot read. It stays untouched when
// FFmpeg has no decoder, and a pixel format not yet known passes.
Status CheckDecodable(const AVCodecParameters& parameters, bool& conversionHelps) {
  std::string name = avcodec_get_name(parameters.codec_id);
  if (parameters.codec_id == AV_CODEC_ID_NONE) {
    std::string known = "its video is in a format FFmpeg does not know";
    if (parameters.codec_tag == 0) return Status::Error(known);
    char tag[AV_FOURCC_MAX_STRING_SIZE] = {};
    av_fourcc_make_string(tag, parameters.codec_tag);
    return Status::Error(known + " (tag '" + std::string(tag) + "')");
  }
  if (!avcodec_find_decoder(parameters.codec_id))
    return Status::Error("this FFmpeg has no decoder for its video (" + name + ")");
  AVPixelFormat pixels = AVPixelFormat(parameters.format);
  if (pixels != AV_PIX_FMT_NONE && !sws_isSupportedInput(pixels)) {
    conversionHelps = true;
    const char* pixelName = av_get_pix_fmt_name(pixels);
    return Status::Error("its pictures are in the pixel format " +
                         std::string(pixelName ? pixelName : "?") +
                         ", which cannot be converted for the encoders");
  }
  return CheckFrameSize(parameters.width, parameters.height, name + " video");
}

}  // namespace

// Owns the codec parameters and frees them with the movie.
struct DemuxedMovie::Codec {
  ~Codec() { avcodec_parameters_free(&parameters); }
  AVCodecParameters* parameters = nullptr;
};

DemuxedMovie::DemuxedMovie() = default;
// Constructor and destructor are defined here because destroying codec_ needs the complete Codec
// type.
DemuxedMovie::~DemuxedMovie() = default;

// `conversionHelps` may be null; when given, it is true only if opening failed in a way Read
// marked as such. `fps` of 0 or less leaves the choice of rate to Read.
Result<std::shared_ptr<const DemuxedMovie>> DemuxedMovie::Open(const std::string& path,
                                                               bool* conversionHelps, int fps) {
  std::shared_ptr<DemuxedMovie> movie(new DemuxedMovie());
  bool helps = false;
  Status s = movie->Read(path, helps, fps);
  if (conversionHelps) *conversionHelps = !s && helps;
  if (!s) return s;
  std::shared_ptr<const DemuxedMovie> result = std::move(movie);
  return result;
}

Status DemuxedMovie::Read(const std::string& path, bool& conversionHelps, int fps) {
  path_ = path;
  auto opened = OpenDemuxer(path);
  if (!opened) return opened.status();
  AVFormatContext& format = **opened;
  containerName_ = format.iformat && format.iformat->name ? format.iformat->name : "";
  videoIndex_ = FindVideoStream(format);
  if (videoIndex_ < 0) return Status::Error("it has no video stream");
  const AVStream& stream = *format.streams[videoIndex_];
  if (Status s = CheckDecodable(*stream.codecpar, conversionHelps); !s) return s;
  codec_ = std::make_unique<Codec>();
  codec_->parameters = avcodec_parameters_alloc();
  // OpenDecoder needs the parameters long after the demuxer opened here is closed, so the movie
  // keeps a copy.
  if (!codec_->parameters || avcodec_parameters_copy(codec_->parameters, stream.codecpar) < 0)
    return Status::Error("out of memory for its codec parameters");
  codecName_ = avcodec_get_name(stream.codecpar->codec_id);
  width_ = stream.codecpar->width;
  height_ = stream.codecpar->height;
  AVRational average = FrameRateOf(stream);
  int num = 0;
  int den = 0;
  // Reducing matters for the test for a whole rate below: 50/2 becomes 25/1.
  av_reduce(&num, &den, average.num, average.den, INT_MAX);
  rate_ = uint32_t(num);
  scale_ = uint32_t(den);
  // Discarding the other streams before the scan spares the demuxer from returning their packets.
  for (unsigned i = 0; i < format.nb_streams; ++i) {
    if (int(i) != videoIndex_) format.streams[i]->discard = AVDISCARD_ALL;
  }
  if (Status s = Scan(format); !s) {
    // Frames read before the failure are the sign that a conversion could save something. Scan
    // empties packets_ for encrypted video, so that case comes out false.
    conversionHelps = !packets_.empty();
    return s;
  }
  const AVCodecDescriptor* descriptor = avcodec_descriptor_get(stream.codecpar->codec_id);
  // Reordering is assumed for an unknown codec, for one whose descriptor allows it, and for a
  // stream that reports a delay. Otherwise every key frame counts as a start.
  MarkDecodingStarts(!descriptor || (descriptor->props & AV_CODEC_PROP_REORDER) ||
                     stream.codecpar->video_delay > 0);
  IndexIdentities();
  variableRate_ = SpacedUnevenly();
  // The source's own rate is kept aside before TakeAtConstantRate overwrites rate_ and scale_.
  sourceRate_ = rate_;
  sourceScale_ = scale_;
  // The movies written have a whole rate: a variable one, or one such as
  // 30000/1001, is taken at the whole rate nearest it, where times say how.
  // The user's rate, when given, is taken the same way.
  bool whole = scale_ > 0 && rate_ % scale_ == 0;
  if (fps <= 0) fps = std::max(1, int(std::lround(double(rate_) / double(scale_))));
  // 30000/1001 rounds to 30, and 30 * 1001 = 30030 differs from 30000, so it is retimed. 25/1
  // gives 25 and stays as it is unless its times are uneven or the user asks for another rate.
  bool other = fps > 0 && uint64_t(fps) * scale_ != rate_;
  if ((variableRate_ || !whole || other) && TimesKnown())
    TakeAtConstantRate(stream.time_base.num, stream.time_base.den, fps);
  streams_ = DescribeStreams(format);
  for (DemuxedStreamFacts& facts : streams_) {
    if (facts.number != videoIndex_) continue;
    // The count and the variable-rate flag from the scan replace what DescribeStreams put there.
    facts.frames = FrameCount();
    facts.variableRate = variableRate_;
    rotation_ = facts.rotation;
  }
  // The pictures are turned before anything sees them.
  if (rotation_ == 90 || rotation_ == 270) std::swap(width_, height_);
  return Status::Ok();
}

// Every video packet once, in the order the demuxer gives them (decode
// order). A read that fails before the end is a file cut short.
Status DemuxedMovie::Scan(AVFormatContext& format) {
  libav::PacketPtr packet(av_packet_alloc());
  if (!packet) return Status::Error("out of memory for a packet");
  for (;;) {
    libav::ClearLastLogLine();
    int r = av_read_frame(&format, packet.get());
    if (r == AVERROR_EOF) break;
    if (r < 0) {
      return Status::Error("it is damaged or cut short: frame " + std::to_string(packets_.size()) +
                           " of its video cannot be read (" + libav::ErrorText(r) + ")");
    }
    // Empty packets get no number. The frame source skips them too, so both count frames alike.
    bool video = packet->stream_index == videoIndex_ && packet->size > 0;
    if (video && Encrypted(*packet)) {
      // Emptying the list tells Read that converting will not help.
      packets_.clear();
      return Status::Error("its video is encrypted (DRM); it cannot be decoded");
    }
    if (video && (packet->flags & AV_PKT_FLAG_CORRUPT)) {
      return Status::Error("it is damaged or cut short: frame " + std::to_string(packets_.size()) +
                           " of its video is incomplete");
    }
    if (video) {
      DemuxedPacket p;
      p.pos = packet->pos;
      p.pts = packet->pts;
      p.dts = packet->dts;
      p.size = packet->size;
      p.duration = packet->duration;
      p.key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
      // The number is taken before the packet is added, so it is the packet's own index, and keys_
      // comes out ascending.
      if (p.key) keys_.push_back(int64_t(packets_.size()));
      packets_.push_back(p);
    }
    av_packet_unref(packet.get());
  }
  if (packets_.empty()) return Status::Error("its video stream holds no frames");
  return Status::Ok();
}

// A key frame starts decoding when no picture near it shows on its other
// side: none decoded after it shows before it (an open GOP's leading
// pictures), none decoded before it shows after it. Where pictures may be
// reordered and a time is missing, that cannot be known: not a start.
void DemuxedMovie::MarkDecodingStarts(bool mayReorder) {
  int64_t count = FrameCount();
  for (int64_t k : keys_) {
    DemuxedPacket& key = packets_[size_t(k)];
    bool starts = true;
    // For packets decoded with times 6, 4, 5, the key frame at 6 is followed by pictures shown
    // before it, so it is no start. With times 6, 8, 7 it is one, provided that everything decoded
    // shortly before shows earlier than 6.
    if (mayReorder) {
      int64_t first = std::max<int64_t>(0, k - kReorderReach);
      int64_t end = std::min(count, k + kReorderReach + 1);
      for (int64_t j = first; j < end && starts; ++j) {
        const DemuxedPacket& other = packets_[size_t(j)];
        if (key.pts == AV_NOPTS_VALUE || other.pts == AV_NOPTS_VALUE) {
          starts = j == k;
        } else if (j < k) {
          starts = other.pts < key.pts;
        } else if (j > k) {
          starts = other.pts > key.pts;
        }
      }
    }
    key.startsDecoding = starts;
    if (starts) starts_.push_back(k);
  }
}

// Picks the value by which a packet read again after a seek is recognised: its file position if
// every packet has one and none repeats, else its decode time under the same conditions, else
// none. The successful `collect` leaves byIdentity_ filled and sorted for FindPacket.
void DemuxedMovie::IndexIdentities() {
  auto collect = [&](auto value) {
    byIdentity_.clear();
    for (size_t i = 0; i < packets_.size(); ++i) {
      int64_t v = value(packets_[i]);
      if (v == AV_NOPTS_VALUE) return false;
      byIdentity_.emplace_back(v, int64_t(i));
    }
    std::sort(byIdentity_.begin(), byIdentity_.end());
    for (size_t i = 1; i < byIdentity_.size(); ++i) {
      if (byIdentity_[i].first == byIdentity_[i - 1].first) return false;
    }
    return true;
  };
  if (collect([](const DemuxedPacket& p) { return p.pos < 0 ? AV_NOPTS_VALUE : p.pos; })) {
    identity_ = Identity::kPosition;
  } else if (collect([](const DemuxedPacket& p) { return p.dts; })) {
    identity_ = Identity::kDts;
  } else {
    identity_ = Identity::kNone;
    byIdentity_.clear();
  }
}

// TakeAtConstantRate sorts by presentation time and must not run unless this holds.
bool DemuxedMovie::TimesKnown() const {
  return std::none_of(packets_.begin(), packets_.end(),
                      [](const DemuxedPacket& p) { return p.pts == AV_NOPTS_VALUE; });
}

// Presentation times a frame apart, give or take a tick of rounding: a
// constant rate. Times missing say nothing.
bool DemuxedMovie::SpacedUnevenly() const {
  std::vector<int64_t> times;
  for (const DemuxedPacket& p : packets_) {
    if (p.pts == AV_NOPTS_VALUE) return false;
    times.push_back(p.pts);
  }
  if (times.size() < 3) return false;
  // Packets come in decode order, so times have to be sorted before gaps mean anything.
  std::sort(times.begin(), times.end());
  int64_t shortest = INT64_MAX;
  int64_t longest = 0;
  for (size_t i = 1; i < times.size(); ++i) {
    shortest = std::min(shortest, times[i] - times[i - 1]);
    longest = std::max(longest, times[i] - times[i - 1]);
  }
  // The tolerance is one tick or a fiftieth of the shortest gap, whichever is larger. In
  // milliseconds, 24 frames a second give gaps of 41 and 42, which counts as even; gaps of 40 and
  // 60 do not.
  return longest - shortest > std::max<int64_t>(1, shortest / 50);
}

// Returns the packet's number, or -1 when it cannot be told for certain. The frame source then
// goes back to the start of the file instead of guessing.
int64_t DemuxedMovie::FindPacket(int64_t pos, int64_t dts, int64_t pts) const {
  int64_t value = identity_ == Identity::kPosition ? pos : dts;
  if (identity_ == Identity::kNone || value == AV_NOPTS_VALUE) return -1;
  auto it = std::lower_bound(byIdentity_.begin(), byIdentity_.end(),
                             std::pair<int64_t, int64_t>(value, INT64_MIN));
  if (it == byIdentity_.end() || it->first != value) return -1;
  const DemuxedPacket& p = packets_[size_t(it->second)];
  // A presentation time that contradicts the scan means that this is not the same packet.
  if (pts != AV_NOPTS_VALUE && p.pts != AV_NOPTS_VALUE && pts != p.pts) return -1;
  return it->second;
}

int64_t DemuxedMovie::KeyAtOrBefore(int64_t frame) const {
  // The search finds the first key frame past `frame`, and the one before it is the answer: with
  // keys 0, 12, 24, frame 12 gives 12 and frame 11 gives 0. -1 means there is none.
  auto it = std::upper_bound(keys_.begin(), keys_.end(), frame);
  return it == keys_.begin() ? -1 : *(it - 1);
}

int64_t DemuxedMovie::KeyAtOrAfter(int64_t frame) const {
  auto it = std::lower_bound(keys_.begin(), keys_.end(), frame);
  return it == keys_.end() ? -1 : *it;
}

DecodeStart DemuxedMovie::DecodeStartFor(int64_t frame) const {
  auto it = std::upper_bound(starts_.begin(), starts_.end(), frame);
  // Without a start at or before the frame, decoding begins at packet 0.
  return DecodeStart{it == starts_.begin() ? 0 : *(it - 1), 0};
}

Result<std::unique_ptr<FrameSource>> DemuxedMovie::NewFrameSource() const {
  return NewDemuxedFrameSource(*this);
}

Result<std::unique_ptr<FrameDecoder>> DemuxedMovie::OpenDecoder(const FrameSource& source) const {
  auto decoder = OpenDemuxedDecoder(*codec_->parameters, codecName_ + " video", source);
  if (!decoder) return decoder;
  std::unique_ptr<FrameDecoder> pictures = std::move(*decoder);
  // Retiming wraps the plain decoder and rotation wraps the result, so the turned pictures are
  // numbered as output frames.
  if (!shown_.empty()) pictures = RetimeDecoder(std::move(pictures), shown_);
  return RotateDecoder(std::move(pictures), rotation_);
}

// As ffmpeg's fps filter: every time rounded to the nearest slot of the
// whole rate nearest the average, slots counted from the first picture's, up
// to the end of the last picture.
void DemuxedMovie::TakeAtConstantRate(int timeBaseNum, int timeBaseDen, int fps) {
  // The average must be taken before the next two lines replace the rate.
  double average = double(rate_) / double(scale_);
  rate_ = uint32_t(fps);
  scale_ = 1;
  presented_.resize(packets_.size());
  // presented_ maps presentation order to packet numbers; the stable sort keeps decode order among
  // equal times.
  for (size_t i = 0; i < packets_.size(); ++i) presented_[i] = int64_t(i);
  std::stable_sort(presented_.begin(), presented_.end(), [&](int64_t a, int64_t b) {
    return packets_[size_t(a)].pts < packets_[size_t(b)].pts;
  });
  AVRational base{timeBaseNum, timeBaseDen};
  AVRational slot{1, fps};
  // At 25 a second with millisecond times, 40 falls in slot 1 and 100, halfway at 2.5, is rounded
  // away from zero to slot 3.
  auto slotOf = [&](int64_t time) {
    return av_rescale_q_rnd(time, base, slot, AVRounding(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
  };
  const DemuxedPacket& last = packets_[size_t(presented_.back())];
  int64_t first = slotOf(packets_[size_t(presented_.front())].pts);
  int64_t lastDuration = last.duration > 0 ? last.duration : av_rescale_q(1, slot, base);
  // Even a movie whose last picture ends within its first slot gets one frame.
  int64_t end = std::max(slotOf(last.pts + lastDuration), first + 1);
  // At the rate nearest the average there are about as many slots as
  // pictures; times that make many more (a damaged or hostile file's leap of
  // hours) are not followed: the pictures stay one for one.
  int64_t slots = end - first;
  int64_t pictures = int64_t(presented_.size());
  // Asking for 60 on an average of 24 allows for 2.5 slots per picture; 100 pictures may then fill
  // up to 2 * 100 * 2.5 + 120 = 620 slots.
  double perPicture = std::max(1.0, double(fps) / std::max(average, 0.001));
  if (slots < 0 || double(slots) > 2 * double(pictures) * perPicture + 2.0 * fps) {
    // shown_ is still empty here, so the Shown methods fall back to one frame per packet, while
    // the new rate stays in force.
    presented_.clear();
    return;
  }
  size_t next = 0;
  int64_t picture = 0;
  std::vector<bool> used(presented_.size(), false);
  for (int64_t t = first; t < end; ++t) {
    // Each slot shows the latest picture due by then. Pictures in slots 0, 1 and 3 give 0, 1, 1, 2
    // with one repeat; when two share a slot, the earlier is never shown and counts as dropped.
    while (next < presented_.size() && slotOf(packets_[size_t(presented_[next])].pts) <= t)
      picture = int64_t(next++);
    if (!shown_.empty() && shown_.back() == picture) ++repeated_;
    used[size_t(picture)] = true;
    shown_.push_back(picture);
  }
  for (bool u : used) dropped_ += u ? 0 : 1;
  for (size_t k = 0; k < shown_.size(); ++k) {
    bool fresh = k == 0 || shown_[k - 1] != shown_[k];
    int64_t packet = presented_[size_t(shown_[k])];
    // Only the first frame showing a key picture is listed, not its repeats.
    if (fresh && packets_[size_t(packet)].key) shownKeys_.push_back(int64_t(k));
  }
}

int64_t DemuxedMovie::ShownCount() const {
  return shown_.empty() ? FrameCount() : int64_t(shown_.size());
}

// With retiming the result is a place in presentation order, not a packet number; presented_ turns
// it into one. `k` must be below ShownCount().
int64_t DemuxedMovie::ShownPicture(int64_t k) const {
  return shown_.empty() ? k : shown_[size_t(k)];
}

int64_t DemuxedMovie::ShownKeyAtOrBefore(int64_t k) const {
  if (shown_.empty()) return KeyAtOrBefore(k);
  auto it = std::upper_bound(shownKeys_.begin(), shownKeys_.end(), k);
  return it == shownKeys_.begin() ? -1 : *(it - 1);
}

int64_t DemuxedMovie::ShownKeyAtOrAfter(int64_t k) const {
  if (shown_.empty()) return KeyAtOrAfter(k);
  auto it = std::lower_bound(shownKeys_.begin(), shownKeys_.end(), k);
  return it == shownKeys_.end() ? -1 : *it;
}

// The first frame showing the picture decoding starts from for frame k.
int64_t DemuxedMovie::ShownDecodeStart(int64_t k) const {
  if (shown_.empty()) return DecodeStartFor(k).frame;
  // A picture number can be looked up among the decode-order starts because nothing nearby crosses
  // a start: the pictures before it in one order are those before it in the other.
  int64_t start = DecodeStartFor(shown_[size_t(k)]).frame;
  // shown_ never decreases, so it can be searched. If the starting picture itself was dropped,
  // this gives the first frame showing a later one.
  return int64_t(std::lower_bound(shown_.begin(), shown_.end(), start) - shown_.begin());
}

int64_t DemuxedMovie::ShownBytes(int64_t k) const {
  if (shown_.empty()) return Packet(k).size;
  // A repeated picture is counted once, at the first frame that shows it, so its repeats have no
  // bytes of their own.
  if (k > 0 && shown_[size_t(k - 1)] == shown_[size_t(k)]) return 0;
  return Packet(presented_[size_t(shown_[size_t(k)])]).size;
}

}  // namespace zembrel
