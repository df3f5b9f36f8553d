#pragma once

// The stored frames of a DemuxedMovie's video, read through a demuxer of the
// source's own: in order as the decoder asks for them, and after a jump from
// the container's key frame at or before the frame asked for, each packet read
// again recognised as the one the movie's scan saw there.

#include <memory>
#include <string>

#include "avi/status.h"
#include "codec/frame_decoder.h"
#include "codec/libav.h"

namespace zembrel {

class DemuxedMovie;

// A demuxer on `path` with its stream information read, every stream but
// `keep` (when not -1) discarded.
Result<libav::FormatContextPtr> OpenDemuxer(const std::string& path, int keep = -1);

Result<std::unique_ptr<FrameSource>> NewDemuxedFrameSource(const DemuxedMovie& movie);

}  // namespace zembrel
