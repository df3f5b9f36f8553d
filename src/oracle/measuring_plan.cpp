#include "oracle/measuring_plan.h"

#include <algorithm>

#include "avi/reader_decode_start.h"
#include "codec/frame_reordering.h"
#include "media/cavi_stream.h"

namespace zembrel {
namespace {

// A span may start where the frames decoded to get there are at most this
// share of the span before it, so that they add at most that share in all.
constexpr int64_t kLeadInShare = 8;

// The time of the slowest thread of a span whose movies are decoded ahead (a
// decoder, or the thread that converts and compares the pictures), as a share
// of measuring the span whole on one thread: two compressed movies and an
// uncompressed original take about that. Measuring in order takes that share.
constexpr double kSlowestShare = 0.45;

bool Uncompressed(CAVIStream& stream) {
  Result<BitmapInfoHeader> header = ParseBitmapInfoHeader(stream.GetFormat());
  return header && (header->compression == kBiRgb || header->compression == kBiBitfields);
}

// When the last of `workers` is done with the spans, each taking the next one
// when it is free, in frames.
int64_t Makespan(const std::vector<int64_t>& spanFrames, size_t workers) {
  std::vector<int64_t> free(std::max<size_t>(workers, 1), 0);
  for (int64_t frames : spanFrames) *std::min_element(free.begin(), free.end()) += frames;
  return *std::max_element(free.begin(), free.end());
}

}  // namespace

std::vector<std::pair<size_t, size_t>> MeasuringSpans(
    const std::vector<std::pair<int, int>>& intervals, std::span<CAVIStream* const> streams,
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

int FramesBefore(CAVIStream& stream, int frame) {
  if (Uncompressed(stream)) return 0;
  int start = stream.DecodeStartFrame(frame);
  if (start < 0) start = stream.PrevKeyFrame(frame + 1);  // past the stream's end
  return start < 0 || start > frame ? frame : frame - start;
}

// A demuxed movie's jumps start only where its pictures need nothing before.
bool DecodesAfterJumps(CAVIStream& stream) {
  if (stream.IsDemuxed()) return true;
  return !MayReorderFrames(stream.GetHeader(), stream.GetFormat()) ||
         FindsReorderedStarts(stream.GetFormat());
}

MeasuringPlan PlanMeasuring(const std::vector<std::pair<int, int>>& intervals,
                            const std::array<CAVIStream*, 3>& streams, int length, int threads) {
  MeasuringPlan plan;
  if (threads < 2 || length <= 0) return plan;
  for (CAVIStream* stream : streams) {
    if (!DecodesAfterJumps(*stream)) return plan;
  }
  std::vector<std::pair<size_t, size_t>> spans = MeasuringSpans(intervals, streams, length);
  std::vector<int64_t> spanFrames;
  for (auto [first, end] : spans) {
    spanFrames.push_back(std::min(intervals[end - 1].second, length) -
                         std::min(intervals[first].first, length));
  }
  if (spans.size() < 2) return plan;
  // The time each way takes, in frames that one thread measures whole. With
  // the movies decoded ahead, a span keeps about two threads busy.
  size_t aheadSpans = std::max(size_t(threads) / 2, size_t(1));
  double whole = double(Makespan(spanFrames, size_t(threads)));
  double ahead =
      std::max(kSlowestShare * double(Makespan(spanFrames, aheadSpans)), double(length) / threads);
  plan.inOrder = false;
  plan.decodeAhead = ahead < whole;
  plan.threads = std::min(plan.decodeAhead ? aheadSpans : size_t(threads), spans.size());
  plan.spans = std::move(spans);
  return plan;
}

}  // namespace zembrel
