#include "codec/frame_reordering.h"

extern "C" {
#include <libavcodec/codec_desc.h>
}

#include "codec/fourcc_table.h"

namespace zembrel {

bool MayReorderFrames(const AviStreamInfo& info, std::span<const uint8_t> format) {
  Result<BitmapInfoHeader> header = ParseBitmapInfoHeader(format);
  if (!header) return true;
  if (header->compression == kBiRgb || header->compression == kBiBitfields) return false;
  // The same choice of code as the decoder makes: the format's, else the handler's.
  int id = DecoderCodecId(header->compression, info.fccHandler);
  const AVCodecDescriptor* descriptor = avcodec_descriptor_get(AVCodecID(id));
  if (!descriptor) return true;
  if (descriptor->props & AV_CODEC_PROP_INTRA_ONLY) return false;
  return (descriptor->props & AV_CODEC_PROP_REORDER) != 0;
}

}  // namespace zembrel
