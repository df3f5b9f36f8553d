/*
 * Compares a movie with its original frame by frame on luma and returns the mean and lowest PSNR,
 * the mean SSIM and the file size. The original's frames come from a thread that decodes ahead,
 * while the movie is decoded on the calling thread. A frame taken with Next is given back with
 * Release before the next one is taken, and the sums become means after the loop.
 */
#include "oracle/movie_quality.h"

#include <sys/stat.h>

#include <algorithm>

#include "media/messages.h"
#include "oracle/decode_ahead.h"
#include "oracle/interval_metrics.h"
#include "oracle/oracle_movies.h"

namespace zembrel {

Result<MovieQuality> MeasureMovieQuality(CAVIFile& movie, CAVIFile& original,
                                         const std::function<void(int, int)>& progress,
                                         MessageSink* messages) {
  CAVIStream* video = FirstVideoStream(movie);
  CAVIStream* reference = FirstVideoStream(original);
  if (!video) return Status::Error(movie.GetFileName() + " has no video stream");
  if (!reference) return Status::Error(original.GetFileName() + " has no video stream");
  int count = std::min(video->GetLength(), reference->GetLength());
  IntervalMetrics sums;
  LumaMeter meter;
  YuvPicture picture;
  // The original is decoded and converted a few frames ahead on a thread of
  // its own; its messages are shown here, with the frame they belong to.
  DecodeAhead originals(*reference, 0, count, nullptr, true, true);
  for (int f = 0; f < count; ++f) {
    // With 40 frames this reports 0, 16 and 32, and the call after the loop reports 40.
    if (progress && f % 16 == 0) progress(f, count);
    DecodeAhead::Frame& source = originals.Next();
    if (messages) ShowMessages(*messages, source.messages);
    bool decoded = video->GetFramePlanes(f, picture);
    if (source.havePlanes) {
      const YuvPicture& originalPicture = source.planes;
      if (decoded && !SameSize(picture, originalPicture)) {
        return Status::Error(movie.GetFileName() + " is " + std::to_string(picture.width()) + "x" +
                             std::to_string(picture.height()) + ", the original " +
                             std::to_string(originalPicture.width()) + "x" +
                             std::to_string(originalPicture.height()));
      }
      // A frame the movie fails to decode is passed as null and still added. The movie takes the
      // low place, which is why its minimum is read from sums.low.
      sums.Add(CompareLuma(meter, decoded ? &picture : nullptr, nullptr, &originalPicture));
    }
    originals.Release();
  }
  if (progress) progress(count, count);
  MovieQuality quality;
  quality.frames = sums.frames;
  // With no frame compared there is nothing to average, so all three values are 0.
  quality.psnrMean = sums.frames ? sums.MeanPsnr(true) : 0;
  quality.psnrMin = sums.frames ? sums.low.psnrMin : 0;
  quality.ssimMean = sums.frames ? sums.MeanSsim(true) : 0;
  struct stat info;
  if (::stat(movie.GetFileName().c_str(), &info) == 0) quality.bytes = uint64_t(info.st_size);
  return quality;
}

}  // namespace zembrel
