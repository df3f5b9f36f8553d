/*
 * Measures how much each frame differs from the one before it, by splitting the frames into spans
 * that OrderedWork hands to threads. Each thread decodes through its own stream, and the calling
 * thread collects the spans in order, joins them and reports progress. A run stopped midway yields
 * an empty list, not a partial one.
 */
#include "jobs/frame_differences.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "jobs/scene_cuts.h"
#include "oracle/ordered_work.h"

namespace zembrel {

namespace {

constexpr int kSpanFrames = 250;

std::vector<uint8_t> CellsOf(CAVIStream& video, int frame, const PackedLayout& layout) {
  std::span<const uint8_t> pixels = DecodedPixels(video, frame, layout);
  return pixels.empty() ? std::vector<uint8_t>{} : CellLuma(pixels, layout.header);
}

}  // namespace

std::vector<double> MeasureFrameDifferences(CAVIFile& original, int count,
                                            const PackedLayout& layout, int threads,
                                            JobThreadPolicy* policy,
                                            const std::function<bool()>& stopped,
                                            const std::function<void(int)>& progress) {
  if (count < 1) return {};
  // Rounds up, so a short last span counts: 600 frames make (600 + 249) / 250 = 3 spans, the last
  // with 100 frames.
  size_t spans = size_t((count + kSpanFrames - 1) / kSpanFrames);
  threads = std::clamp<int>(threads, 1, int(spans));
  std::vector<std::unique_ptr<CAVIStream>> reads(static_cast<size_t>(threads));
  OrderedWork<std::vector<double>> work(
      spans, [&](size_t unit, size_t thread, const std::atomic<bool>& stop) {
        if (!reads[thread]) {
          reads[thread] = std::make_unique<CAVIStream>();
          reads[thread]->Open(original.GetReader(), original.GetFirstVideo());
        }
        CAVIStream& video = *reads[thread];
        int first = int(unit) * kSpanFrames;
        int end = std::min(first + kSpanFrames, count);
        std::vector<double> differences;
        // A later span first decodes the frame before it (span 1 reads frame 249), so its first
        // difference matches an unsplit run.
        std::vector<uint8_t> before =
            first > 0 ? CellsOf(video, first - 1, layout) : std::vector<uint8_t>{};
        for (int i = first; i < end && !stop.load() && !stopped(); ++i) {
          PassPausePoint(policy);
          std::vector<uint8_t> cells = CellsOf(video, i, layout);
          differences.push_back(CellDifference(before, cells));
          before = std::move(cells);
        }
        return differences;
      });
  work.Start(size_t(threads), size_t(threads) * 2, policy);
  std::vector<double> all;
  all.reserve(size_t(count));
  for (size_t s = 0; s < spans; ++s) {
    std::optional<std::vector<double>> span = work.Next();
    if (!span || stopped()) return {};
    all.insert(all.end(), span->begin(), span->end());
    progress(int(all.size()));
  }
  work.Stop();
  // A span cut short by a stop returns fewer values, which shows here as a short total.
  if (int(all.size()) != count) return {};
  return all;
}

}  // namespace zembrel
