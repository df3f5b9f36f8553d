/*
 * Makes the test movies with ffmpeg on first use and keeps them in one scratch folder for the rest
 * of the program. DecodePcm puts its output in the same folder, so calling it first also makes the
 * movies.
 */
#include "support/low_fast_movies_support.h"

#include <atomic>

#include "support/test_support.h"

namespace zembrel::test {
namespace {

// `tone` 0: no audio.
std::string Encode(const std::string& folder, const std::string& name, int quantiser, int tone) {
  std::string path = folder + "/" + name;
  std::string sound =
      tone ? " -f lavfi -i sine=frequency=" + std::to_string(tone) + ":sample_rate=22050" : "";
  std::string soundCodec = tone ? " -c:a pcm_s16le" : " -an";
  // Both sources run without end, so -t 12 is what stops the tone; at 25 frames a second it
  // matches the 300 frames.
  Ffmpeg("-f lavfi -i testsrc2=size=64x48:rate=25" + sound + " -t 12 -frames:v 300" +
         " -c:v msmpeg4 -vtag DIV3 -q:v " + std::to_string(quantiser) + " -g 25" + soundCodec +
         " " + Quote(path));
  return path;
}

}  // namespace

const LowFastMovies& GetLowFastMovies() {
  // Constructed before the movies and destroyed at program exit, which removes the files.
  static TempDir folder;
  static const LowFastMovies movies = [] {
    LowFastMovies m;
    m.folder = folder.path();
    m.low = Encode(m.folder, "low.avi", 8, 440);
    m.fast = Encode(m.folder, "fast.avi", 3, 660);
    m.lowWithoutAudio = Encode(m.folder, "low_silent.avi", 8, 0);
    return m;
  }();
  return movies;
}

std::vector<uint8_t> DecodePcm(const std::string& path) {
  static std::atomic<int> counter{0};
  // The counter gives each call its own file, so concurrent calls do not overwrite one another.
  std::string pcm = GetLowFastMovies().folder + "/pcm-" + std::to_string(counter++) + ".raw";
  Ffmpeg("-i " + Quote(path) + " -map 0:a -f s16le " + Quote(pcm));
  return ReadFileBytes(pcm);
}

}  // namespace zembrel::test
