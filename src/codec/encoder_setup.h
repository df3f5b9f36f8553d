#pragma once

// Applies compression options to a libavcodec encoder before it opens: the
// generic ones (bitrate or quality, key-frame distance, FourCC), the settings
// that keep one sample per frame, and the user's encoder settings.

#include "avi/status.h"
#include "codec/encoder_table.h"
#include "codec/options.h"

struct AVCodecContext;

namespace zembrel::libav {

Status ConfigureEncoder(const EncoderEntry& entry, const CompressionOptions& options,
                        AVCodecContext& context);

}  // namespace zembrel::libav
