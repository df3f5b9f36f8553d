#pragma once

// The bytes of one compressed frame as a reference-counted packet, in a buffer
// that is reused while libavcodec holds no reference to it, so steady decoding
// allocates nothing.

#include <cstdint>
#include <span>

struct AVBufferRef;
struct AVPacket;

namespace zembrel::libav {

class PacketBuffer {
 public:
  PacketBuffer() = default;
  ~PacketBuffer();
  PacketBuffer(const PacketBuffer&) = delete;
  PacketBuffer& operator=(const PacketBuffer&) = delete;

  // Copies `data` and the zeroed padding decoders read past the end, and makes
  // `packet` (which must be blank) refer to it. False when memory runs out.
  bool Fill(std::span<const uint8_t> data, AVPacket& packet);

 private:
  AVBufferRef* buffer_ = nullptr;
};

}  // namespace zembrel::libav
