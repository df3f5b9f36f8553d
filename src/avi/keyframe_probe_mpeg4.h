#pragma once

// MPEG-4 part 2 picture headers, as far as finding where decoding may start
// needs them: the coding type of each VOP (video object plane) stored in a
// frame, and whether it is coded at all. A VOP that is not coded shows the
// picture before it; packed B-frames leave one in the frame after them. That
// flag follows the VOP's time increment, whose width the VOL header gives.

#include <cstdint>
#include <span>
#include <vector>

namespace zembrel {

enum class Mpeg4VopType : uint8_t { kI = 0, kP = 1, kB = 2, kS = 3 };

struct Mpeg4Vop {
  Mpeg4VopType type = Mpeg4VopType::kI;
  bool coded = true;
};

struct Mpeg4Vol {
  bool found = false;
  int timeIncrementBits = 0;  // width of vop_time_increment
  bool lowDelay = false;      // said so: the stream has no B-frames
};

// The first VOL header in `bytes` (a frame, or the format's codec data).
Mpeg4Vol FindMpeg4Vol(std::span<const uint8_t> bytes);

// The VOPs of a stored frame, in order. Without a VOL (`vol.found` false) a
// VOP counts as coded.
std::vector<Mpeg4Vop> Mpeg4Vops(std::span<const uint8_t> frame, const Mpeg4Vol& vol);

}  // namespace zembrel
