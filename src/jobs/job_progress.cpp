/*
 * Closes a file while turning the byte counts it reports into steps of a progress bar.
 */
#include "jobs/job_progress.h"

#include <algorithm>
#include <cstdint>

#include "jobs/job_host.h"
#include "media/cavi_file.h"
#include "oracle/progress_display.h"

namespace zembrel {

Status CloseShowingProgress(CAVIFile& file, JobHost& host, int range,
                            const std::function<void()>& pausePoint) {
  host.SetStatusText("Writing AVI File...");
  ShowProgressAt(host, 0, range);
  int shown = 0;
  file.SetCloseProgress([&](uint64_t done, uint64_t total) {
    pausePoint();
    // With range 1000, 512 of 2048 bytes give 250; an unmoved position is not redrawn.
    int position = total ? int(double(std::min(done, total)) * range / double(total)) : 0;
    if (position == shown) return;
    shown = position;
    ShowProgressAt(host, position, range);
  });
  Status closed = file.Close();
  // The callback refers to locals of this function, so it must go before they do.
  file.SetCloseProgress({});
  return closed;
}

}  // namespace zembrel
