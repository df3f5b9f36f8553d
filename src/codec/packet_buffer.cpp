/*
 * Copies compressed bytes plus zeroed padding into a shared buffer and hands the packet its own
 * reference. While that reference lives the buffer is not writable, so the next Fill allocates
 * another.
 */
#include "codec/packet_buffer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/buffer.h>
}

#include <cstring>

namespace zembrel::libav {

PacketBuffer::~PacketBuffer() { av_buffer_unref(&buffer_); }

bool PacketBuffer::Fill(std::span<const uint8_t> data, AVPacket& packet) {
  size_t need = data.size() + AV_INPUT_BUFFER_PADDING_SIZE;
  if (data.size() > size_t(INT32_MAX) - AV_INPUT_BUFFER_PADDING_SIZE) return false;
  if (!buffer_ || !av_buffer_is_writable(buffer_) || size_t(buffer_->size) < need) {
    // Doubling avoids frequent regrowth: 1000 bytes with 1200 needed becomes 2000, with 2500
    // needed 2500. It is computed before the unref, which clears buffer_.
    size_t grown = buffer_ && size_t(buffer_->size) * 2 > need ? size_t(buffer_->size) * 2 : need;
    if (grown > size_t(INT32_MAX)) grown = need;
    av_buffer_unref(&buffer_);
    buffer_ = av_buffer_alloc(grown);
    if (!buffer_) return false;
  }
  if (!data.empty()) std::memcpy(buffer_->data, data.data(), data.size());
  std::memset(buffer_->data + data.size(), 0, AV_INPUT_BUFFER_PADDING_SIZE);
  packet.buf = av_buffer_ref(buffer_);
  if (!packet.buf) return false;
  packet.data = buffer_->data;
  packet.size = int(data.size());
  return true;
}

}  // namespace zembrel::libav
