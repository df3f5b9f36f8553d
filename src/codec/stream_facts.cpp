/*
 * Reads the properties of every stream out of an opened libavformat context, one entry per stream
 * in the container's order. DescribeStreams fills what all kinds share, then adds the audio fields
 * itself or calls DescribeVideo for the picture fields. Values the container doesn't give keep
 * their defaults, and the frame count and variable-rate flag are not set here.
 */
#include "codec/stream_facts.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/pixdesc.h>
}

#include <cmath>

namespace zembrel {
namespace {

std::string FieldOrderName(AVFieldOrder order) {
  switch (order) {
    case AV_FIELD_PROGRESSIVE:
      return "progressive";
    // The mixed orders are classed by the field coded first, not by the one displayed first.
    case AV_FIELD_TT:
    case AV_FIELD_TB:
      return "top first";
    case AV_FIELD_BB:
    case AV_FIELD_BT:
      return "bottom first";
    default:
      return "unknown";
  }
}

// The display matrix's rotation as a quarter turn counterclockwise.
int RotationOf(const AVStream& stream) {
  size_t size = 0;
  const uint8_t* matrix = av_stream_get_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
  // A display matrix is nine 32-bit values, 36 bytes; anything shorter is taken as no rotation.
  if (!matrix || size < 9 * sizeof(int32_t)) return 0;
  double degrees = av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
  // libavutil gives NaN for a matrix it can't invert, and rounding NaN has no defined result.
  if (std::isnan(degrees)) return 0;
  // Rounds to the nearest quarter turn and brings it into 0..3. For -90 degrees the quarter is -1,
  // which becomes 3 and so 270; 180 gives 2 and stays 180.
  int quarter = int(std::lround(degrees / 90.0)) % 4;
  return (quarter + 4) % 4 * 90;
}

void DescribeVideo(const AVStream& stream, DemuxedStreamFacts& facts) {
  const AVCodecParameters& p = *stream.codecpar;
  facts.width = p.width;
  facts.height = p.height;
  // The average rate is 0 when unknown; the stream's base rate then stands in.
  AVRational rate = stream.avg_frame_rate.num > 0 ? stream.avg_frame_rate : stream.r_frame_rate;
  if (rate.num > 0 && rate.den > 0) {
    facts.rateNum = rate.num;
    facts.rateDen = rate.den;
  }
  // The container's aspect ratio goes before the codec's.
  AVRational sar =
      stream.sample_aspect_ratio.num > 0 ? stream.sample_aspect_ratio : p.sample_aspect_ratio;
  if (sar.num > 0 && sar.den > 0) {
    facts.sarNum = sar.num;
    facts.sarDen = sar.den;
  }
  facts.rotation = RotationOf(stream);
  facts.fieldOrder = FieldOrderName(p.field_order);
  const char* pixels = av_get_pix_fmt_name(AVPixelFormat(p.format));
  // The name is null for an unknown format, which a std::string can't be built from.
  facts.pixelFormat = pixels ? pixels : "";
}

}  // namespace

std::vector<DemuxedStreamFacts> DescribeStreams(const AVFormatContext& format) {
  std::vector<DemuxedStreamFacts> streams;
  for (unsigned i = 0; i < format.nb_streams; ++i) {
    const AVStream& stream = *format.streams[i];
    const AVCodecParameters& p = *stream.codecpar;
    DemuxedStreamFacts facts;
    facts.number = int(i);
    facts.type = p.codec_type == AVMEDIA_TYPE_VIDEO   ? "video"
                 : p.codec_type == AVMEDIA_TYPE_AUDIO ? "audio"
                                                      : "other";
    facts.codec = avcodec_get_name(p.codec_id);
    facts.bitRate = p.bit_rate;
    // Durations count time base units: 450000 at 1/90000 is 5 seconds. An unknown duration is
    // negative and leaves 0.
    if (stream.duration > 0) facts.seconds = double(stream.duration) * av_q2d(stream.time_base);
    if (p.codec_type == AVMEDIA_TYPE_VIDEO) DescribeVideo(stream, facts);
    if (p.codec_type == AVMEDIA_TYPE_AUDIO) {
      facts.channels = p.ch_layout.nb_channels;
      facts.sampleRate = p.sample_rate;
    }
    streams.push_back(facts);
  }
  return streams;
}

}  // namespace zembrel
