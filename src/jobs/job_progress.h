#pragma once

// How a job shows the phase in which a written file reaches the disk.

#include <functional>

#include "avi/status.h"

namespace zembrel {

class CAVIFile;
class JobHost;

// Completes `file` on disk as a phase of its own, the long part of a writing
// run: "Writing AVI File..." and the bar from 0 over the bytes laid out, in
// `range` steps, with `pausePoint` called at each byte count the writer
// reports. The outcome is Close's.
Status CloseShowingProgress(CAVIFile& file, JobHost& host, int range,
                            const std::function<void()>& pausePoint);

}  // namespace zembrel
