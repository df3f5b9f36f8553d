#pragma once

// `info` of a movie read through the demuxer (MP4, MKV, MOV, WebM, ...): its
// container, and each stream as FFmpeg describes it, the video's frames as
// the original's frames are counted.

#include <string>

#include "codec/demuxed_movie.h"

namespace zembrel::cli {

std::string MovieInfoJson(const DemuxedMovie& movie);
void PrintMovieInfoText(const DemuxedMovie& movie);

}  // namespace zembrel::cli
