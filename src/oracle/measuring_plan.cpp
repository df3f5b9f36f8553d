#include "oracle/measuring_plan.h"

#include <algorithm>

#include "codec/frame_reordering.h"
#include "media/cavi_stream.h"

namespace zembrel {
namespace {

// A span may start where the frames decoded to get there are at most this
// share of the span before it, so that they add at most that share in all.
constexpr int64_t kLeadInShare = 8;

bool Uncompressed(CAVIStream& stream) {
  Result<BitmapInfoHeader> header = ParseBitmapInfoHeader(stream.GetFormat());
  return header && (header->compression == kBiRgb || header->compression == kBiBitfields);
}

std::vector<std::pair<size_t, size_t>> Spans(const std::vector<std::pair<int, int>>& intervals,
                                             const std::array<CAVIStream*, 3>& streams,
                                             int length) {
  std::vector<std::pair<size_t, size_t>> spans;
  int64_t spanFrames = 0;
  for (size_t k = 0; k < intervals.size(); ++k) {
    int start = intervals[k].first;
    if (start >= length) break;  // nothing is compared from here on
    int64_t leadIn = 0;
    for (CAVIStream* stream : streams)
      leadIn = std::max<int64_t>(leadIn, FramesBefore(*stream, start));
    if (spans.empty() || leadIn * kLeadInShare <= spanFrames) {
      spans.emplace_back(k, k);
      spanFrames = 0;
    }
    spans.back().second = k + 1;
    spanFrames += std::min(intervals[k].second, length) - start;
  }
  // Intervals past the compared frames go with the last span.
  if (!spans.empty()) spans.back().second = intervals.size();
  return spans;
}

int64_t LongestSpan(const std::vector<std::pair<size_t, size_t>>& spans,
                    const std::vector<std::pair<int, int>>& intervals, int length) {
  int64_t longest = 0;
  for (auto [first, end] : spans) {
    int64_t from = std::min(intervals[first].first, length);
    int64_t to = std::min(intervals[end - 1].second, length);
    longest = std::max(longest, to - from);
  }
  return longest;
}

}  // namespace

int FramesBefore(CAVIStream& stream, int frame) {
  if (Uncompressed(stream)) return 0;
  int key = stream.PrevKeyFrame(frame + 1);
  return key < 0 || key > frame ? frame : frame - key;
}

bool DecodesFromKeyFrames(CAVIStream& stream) {
  return !MayReorderFrames(stream.GetHeader(), stream.GetFormat());
}

MeasuringPlan PlanMeasuring(const std::vector<std::pair<int, int>>& intervals,
                            const std::array<CAVIStream*, 3>& streams, int length, int threads) {
  MeasuringPlan plan;
  if (threads < 2 || length <= 0) return plan;
  for (CAVIStream* stream : streams) {
    if (!DecodesFromKeyFrames(*stream)) return plan;
  }
  std::vector<std::pair<size_t, size_t>> spans = Spans(intervals, streams, length);
  size_t workers = std::min(size_t(threads), spans.size());
  // Each thread decodes all three movies, so a span that holds more than half
  // of the frames measures slower than the three movies decoded side by side.
  if (workers < 2 || LongestSpan(spans, intervals, length) * 2 > length) return plan;
  plan.inOrder = false;
  plan.spans = std::move(spans);
  plan.threads = workers;
  return plan;
}

}  // namespace zembrel
