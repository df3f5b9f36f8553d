// libFuzzer target for the AVI reader: opens the input as a file, then reads
// every sample of every stream (up to a limit per stream) through the stream
// read, the extents, the key-frame lookups and where decoding must start.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "avi/reader.h"
#include "fuzz_input.h"

namespace {

constexpr int64_t kMaxSamplesPerStream = 2000;

void ReadStream(const zembrel::AviReader& reader, size_t stream, uint64_t fileSize) {
  const zembrel::AviStreamIndex& index = reader.Stream(stream).index;
  int64_t samples = std::min(index.SampleCount(), kMaxSamplesPerStream);
  std::vector<uint8_t> buffer;
  std::vector<zembrel::FileExtent> extents;
  for (int64_t i = 0; i < samples; ++i) {
    int64_t bytes = 0, got = 0;
    if (reader.ReadSamples(stream, i, 3, nullptr, 0, &bytes, &got)) {
      // A size the file cannot hold is not worth a buffer; a small one must fail cleanly.
      buffer.resize(size_t(std::min<uint64_t>(uint64_t(bytes), fileSize + 1)));
      (void)reader.ReadSamples(stream, i, 3, buffer.data(), buffer.size(), &bytes, &got);
    }
    (void)reader.ReadSamples(stream, i, -1, buffer.data(), std::min<size_t>(buffer.size(), 3),
                             &bytes, &got);
    extents.clear();
    (void)reader.SampleExtents(stream, i, 5, extents);
    (void)index.KeyAtOrBefore(i);
    (void)index.KeyAtOrAfter(i);
    (void)index.ChunkForSample(i);
    // Reads the picture headers of the frames around it (MPEG-4, H.264).
    (void)reader.DecodeStartFor(stream, i);
  }
  int64_t bytes = 0, got = 0;
  (void)reader.ReadSamples(stream, index.SampleCount(), 1, nullptr, 0, &bytes, &got);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = zembrel::fuzz::InputAsFile(data, size);
  if (path.empty()) return 0;
  auto reader = zembrel::AviReader::Open(path);
  if (!reader) return 0;
  for (size_t s = 0; s < (*reader)->StreamCount(); ++s) ReadStream(**reader, s, size);
  return 0;
}
