// libFuzzer target for the decode path: the input opened as a movie, then its
// first video stream decoded in order, stepped back across a key frame, jumped
// ahead and turned into a pixel buffer, as the preview screens and the oracle
// do, with the question where decoding starts for each frame; and its first
// pictures lent by the decoder and converted band by band, every band's rows
// read, as the oracle's comparing thread reads them.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "codec/lent_picture.h"
#include "fuzz_input.h"
#include "media/cavi_file.h"

namespace {

constexpr int kMaxFrames = 24;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = zembrel::fuzz::InputAsFile(data, size);
  if (path.empty()) return 0;
  zembrel::CAVIFile movie;
  if (!movie.Open(path)) return 0;
  zembrel::CAVIStream* video = movie.GetStream(movie.GetFirstVideo());
  if (!video) return 0;
  int frames = std::min(video->GetLength(), kMaxFrames);
  std::vector<uint8_t> buffer;
  int bytes = 0;
  for (int i = 0; i < frames; ++i) {
    (void)video->DecodeStartFrame(i);
    (void)video->GetBitmapBuffer(i, &bytes, buffer);
  }
  if (frames > 1) {
    (void)video->GetFrame(frames / 2);
    (void)video->GetFrame(0);
    (void)video->GetFrame(frames - 1);
  }
  zembrel::RowBandConverter converter;
  zembrel::LentPicture lent;
  zembrel::PixelRows rows;
  std::vector<uint8_t> converted;
  volatile unsigned touched = 0;
  for (int i = 0; i < std::min(frames, 4); ++i) {
    if (!video->GetPixelRows(i, &bytes, buffer, rows, nullptr, nullptr, &lent) || lent.empty())
      continue;
    (void)converter.Convert(lent, converted, rows, [&](int top, int count) {
      for (int t = top; t < top + count; ++t) {
        const uint8_t* row = rows.Row(rows.height - 1 - t);
        touched = touched + row[0] + row[rows.rowBytes - 1];
      }
    });
  }
  return 0;
}
