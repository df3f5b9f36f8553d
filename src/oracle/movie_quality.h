#pragma once

// How close a whole movie is to the original, frame by frame, by the oracle's
// metrics: mean and minimum luma PSNR and mean SSIM, so that a user can check
// a final AVI. An undecodable frame of the movie counts as lost (0 dB, SSIM 0);
// frames the original cannot give are left out.

#include <cstdint>
#include <functional>

#include "avi/status.h"
#include "media/messages.h"

namespace zembrel {

class CAVIFile;

struct MovieQuality {
  int frames = 0;  // compared
  double psnrMean = 0;
  double psnrMin = 0;
  double ssimMean = 0;
  uint64_t bytes = 0;  // of the movie's file
};

// Compares frames 0 .. min(both lengths) - 1; `progress` hears (done, of),
// `messages` (if any) is shown the decodes' messages in frame order.
// Fails when either has no video or their pictures differ in size.
Result<MovieQuality> MeasureMovieQuality(CAVIFile& movie, CAVIFile& original,
                                         const std::function<void(int, int)>& progress,
                                         MessageSink* messages);

}  // namespace zembrel
