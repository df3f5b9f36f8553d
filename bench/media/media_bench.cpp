// Times single media operations for bench/run.sh. Each command prints one line
// "name seconds [extra=value...]" on stdout.
//
//   media_bench open FILE            open (headers and indexes only); index bytes per sample
//   media_bench copy FILE OUT        paste every stream into a new file; peak memory
//   media_bench decode FILE          decode every frame through GetBitmapBuffer
//   media_bench stepback FILE        at the end of the first key-frame interval, one frame back
//   media_bench jump FILE            a jump to a key frame in the middle, from a file just opened,
//                                    and decoding the interval from there in order

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "media/cavi_file.h"

using namespace zembrel;

namespace {

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

long PeakRssKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

int Open(const char* path) {
  double t0 = Now();
  CAVIFile file;
  if (!file.Open(path)) return 1;
  double t1 = Now();
  long samples = 0;
  size_t indexBytes = 0;
  for (size_t i = 0; i < file.GetReader()->StreamCount(); ++i) {
    const AviStreamIndex& index = file.GetReader()->Stream(i).index;
    samples += long(index.SampleCount());
    indexBytes += index.MemoryBytes();
  }
  std::printf("open %.6f samples=%ld index_bytes_per_sample=%.1f\n", t1 - t0, samples,
              samples ? double(indexBytes) / double(samples) : 0.0);
  return 0;
}

int Copy(const char* path, const char* outPath) {
  double t0 = Now();
  CAVIFile in;
  if (!in.Open(path)) return 1;
  CAVIFile out;
  if (!out.Create(outPath)) return 1;
  std::vector<int> numbers;
  for (int i = 0; i < in.GetStreamCount(); ++i)
    numbers.push_back(out.AddStream(in.CreateStreamCopy(out, i)));
  // Video first, then audio, as the program's writers append.
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < in.GetStreamCount(); ++i) {
      CAVIStream* s = in.GetStream(i);
      if ((s->GetType() == kStreamTypeVideo) == (pass == 0))
        out.PasteInto(s, numbers[size_t(i)], 0, s->GetLength());
    }
  }
  Status closed = out.Close();
  if (!closed) {
    std::fprintf(stderr, "%s\n", closed.message().c_str());
    return 1;
  }
  std::printf("copy %.6f peak_rss_kib=%ld\n", Now() - t0, PeakRssKiB());
  return 0;
}

int Decode(const char* path) {
  CAVIFile file;
  if (!file.Open(path)) return 1;
  CAVIStream* video = file.GetStream(file.GetFirstVideo());
  if (!video) return 1;
  std::vector<uint8_t> buffer;
  int size = 0;
  double t0 = Now();
  int frames = video->GetLength();
  for (int i = 0; i < frames; ++i) {
    if (!video->GetBitmapBuffer(i, &size, buffer)) return 1;
  }
  double t = Now() - t0;
  std::printf("decode %.6f frames=%d fps=%.1f\n", t, frames, frames / t);
  return 0;
}

// An original opened as the compression pass and the oracle open it (a movie
// in another container is scanned first), then decoded frame by frame.
int DecodeOriginal(const char* path) {
  double t0 = Now();
  CAVIFile file;
  if (!file.OpenOriginal(path)) return 1;
  CAVIStream* video = file.GetStream(file.GetFirstVideo());
  if (!video) return 1;
  std::vector<uint8_t> buffer;
  int size = 0;
  int frames = video->GetLength();
  for (int i = 0; i < frames; ++i) {
    if (!video->GetBitmapBuffer(i, &size, buffer)) return 1;
  }
  double t = Now() - t0;
  std::printf("original %.6f frames=%d fps=%.1f\n", t, frames, frames / t);
  return 0;
}

int StepBack(const char* path) {
  CAVIFile file;
  if (!file.Open(path)) return 1;
  CAVIStream* video = file.GetStream(file.GetFirstVideo());
  if (!video) return 1;
  int end = video->NextKeyFrame(0);
  if (end < 0) end = video->GetLength();
  std::vector<uint8_t> buffer;
  int size = 0;
  double t0 = Now();
  for (int i = 0; i < end; ++i) video->GetBitmapBuffer(i, &size, buffer);
  double interval = Now() - t0;
  t0 = Now();
  video->GetBitmapBuffer(end - 2, &size, buffer);
  double back = Now() - t0;
  std::printf("stepback %.6f interval_frames=%d interval_decode=%.6f\n", back, end, interval);
  return 0;
}

// The key frame nearest the middle whose start lies before it (B-frames
// stored after it show before it), or the middle key frame.
int MiddleKeyFrame(CAVIStream& video) {
  int key = video.PrevKeyFrame(video.GetLength() / 2 + 1);
  for (int k = key; k > 0; k = video.PrevKeyFrame(k)) {
    if (video.DecodeStartFrame(k) < k) return k;
  }
  return key < 0 ? 0 : key;
}

int Jump(const char* path) {
  CAVIFile file;
  if (!file.Open(path)) return 1;
  CAVIStream* video = file.GetStream(file.GetFirstVideo());
  if (!video) return 1;
  int key = MiddleKeyFrame(*video);
  int next = video->NextKeyFrame(key);
  if (next < 0) next = video->GetLength();
  int start = video->DecodeStartFrame(key);
  // A file just opened: the reader has read nothing of the frames yet.
  CAVIFile fresh;
  if (!fresh.Open(path)) return 1;
  video = fresh.GetStream(fresh.GetFirstVideo());
  std::vector<uint8_t> buffer;
  int size = 0;
  double t0 = Now();
  if (!video->GetBitmapBuffer(key, &size, buffer)) return 1;
  double jump = Now() - t0;
  t0 = Now();
  for (int i = key + 1; i < next; ++i) {
    if (!video->GetBitmapBuffer(i, &size, buffer)) return 1;
  }
  double interval = Now() - t0;
  std::printf("jump %.6f key=%d decode_start=%d interval_frames=%d interval_decode=%.6f\n", jump,
              key, start, next - key, interval);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "open") == 0) return Open(argv[2]);
  if (argc >= 4 && std::strcmp(argv[1], "copy") == 0) return Copy(argv[2], argv[3]);
  if (argc >= 3 && std::strcmp(argv[1], "decode") == 0) return Decode(argv[2]);
  if (argc >= 3 && std::strcmp(argv[1], "original") == 0) return DecodeOriginal(argv[2]);
  if (argc >= 3 && std::strcmp(argv[1], "stepback") == 0) return StepBack(argv[2]);
  if (argc >= 3 && std::strcmp(argv[1], "jump") == 0) return Jump(argv[2]);
  std::fprintf(stderr, "usage: media_bench open|copy|decode|stepback|jump FILE [OUT]\n");
  return 2;
}
