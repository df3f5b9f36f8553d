#pragma once

// The LOW and FAST movies of the jobs tests: two DivX ;-) 3 encodings
// (msmpeg4, FourCC DIV3) of the same 300-frame testsrc2 movie, 64x48 at 25 fps,
// key frames every 25 frames, with 16-bit mono PCM audio at 22050 Hz; LOW at a
// coarse quantiser, FAST at a fine one, so their frames differ in size. Their
// audio differs too (a 440 Hz tone in LOW, 660 Hz in FAST), so that a test can
// tell which movie a piece of audio came from. Made once per test program by
// ffmpeg.

#include <cstdint>
#include <string>
#include <vector>

namespace zembrel::test {

struct LowFastMovies {
  std::string low;
  std::string fast;
  std::string lowWithoutAudio;  // the LOW video alone
  std::string folder;           // scratch space beside them
};

inline constexpr int kMovieFrames = 300;
inline constexpr int kMovieRate = 25;
inline constexpr int kMovieSampleRate = 22050;

const LowFastMovies& GetLowFastMovies();

// The first audio stream of a file as ffmpeg decodes it to 16-bit PCM.
std::vector<uint8_t> DecodePcm(const std::string& path);

}  // namespace zembrel::test
