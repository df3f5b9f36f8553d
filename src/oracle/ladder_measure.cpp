#include "oracle/ladder_measure.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "media/cavi_file.h"
#include "media/messages.h"
#include "oracle/common_key_frames.h"
#include "oracle/decode_ahead.h"
#include "oracle/interval_metrics.h"
#include "oracle/job_threads.h"
#include "oracle/measuring_plan.h"
#include "oracle/oracle_movies.h"
#include "oracle/ordered_work.h"
#include "oracle/shared_decode_ahead.h"

namespace zembrel {
namespace {

constexpr int kOriginalNote = -1;

// What a frame's decode of one movie (or of the original) had to tell.
struct FrameNote {
  int frame = 0;
  int movie = kOriginalNote;
  MediaMessages messages;
};

// The first picture of a size other than the original's, by frame, then movie.
struct SizeFault {
  int frame = -1;
  int movie = -1;
  bool Before(const SizeFault& other) const {
    return other.frame < 0 || frame < other.frame || (frame == other.frame && movie < other.movie);
  }
};

struct SpanResult {
  std::vector<LadderIntervalValues> intervals;
  std::vector<FrameNote> notes;  // in frame order, the original before the movies
  SizeFault fault;
  int64_t lumaPixels = 0;
};

bool Aborted(const LadderMeasuring& run) { return run.abort && run.abort->load(); }

// Everything a span needs to know of the run.
struct SpanJob {
  const LadderMeasuring* run = nullptr;
  const std::vector<std::pair<int, int>>* bounds = nullptr;
  size_t first = 0;  // intervals [first, end)
  size_t end = 0;
  int length = 0;  // frames compared
  bool threaded = false;
};

// Each thread measures its movies a batch of frames at a time, one movie after
// another: a decoder's reference pictures stay in the processor's cache from
// one frame to the next, where decoding every movie's frame in turn would
// evict them. The original's pictures of two batches are kept.
constexpr int kBatchFrames = 8;
constexpr size_t kOriginalRing = 2 * kBatchFrames;

// A stream of a thread's own on a movie's first video stream.
void OpenOwnStream(CAVIStream& stream, CAVIFile& movie) {
  stream.Open(movie.GetReader(), movie.GetFirstVideo());
  stream.SetIndex(movie.GetFirstVideo());
}

// One movie measured by one thread: its stream and its decode.
struct MovieMeter {
  int movie = 0;
  CAVIStream stream;
  DecodeAhead::Frame decoded;
};

// The movies of a span that one thread compares with the original.
class MovieGroup {
 public:
  MovieGroup(const SpanJob& job, size_t group, size_t groups) : job_(job), first_(group == 0) {
    for (size_t m = group; m < job.run->movies.size(); m += groups) {
      meters_.push_back(std::make_unique<MovieMeter>());
      meters_.back()->movie = int(m);
      OpenOwnStream(meters_.back()->stream, *job.run->movies[m]);
    }
  }

  // Every frame of the span, summed into `result`'s intervals (this group's
  // movies, and the frame counts for the first group); false when stopped.
  bool Measure(SharedDecodeAhead& original, const std::atomic<bool>& stop, SpanResult& result) {
    for (size_t k = job_.first; k < job_.end; ++k) {
      LadderIntervalValues& values = result.intervals[k - job_.first];
      int end = std::min((*job_.bounds)[k].second, job_.length);
      for (int batch = (*job_.bounds)[k].first; batch < end; batch += kBatchFrames) {
        int batchEnd = std::min(end, batch + kBatchFrames);
        for (auto& meter : meters_) {
          for (int f = batch; f < batchEnd; ++f) {
            if (stop.load() || Aborted(*job_.run)) return false;
            PassPausePoint(job_.run->policy);
            const DecodeAhead::Frame* frame = original.Take(f);
            if (!frame) return false;
            if (first_ && meter == meters_.front()) NoteOriginal(f, *frame, values);
            MeasureFrame(f, *frame, *meter, values);
          }
        }
        for (int f = batch; f < batchEnd; ++f) original.Release(f);
      }
    }
    return true;
  }

  std::vector<FrameNote>& notes() { return notes_; }
  const SizeFault& fault() const { return fault_; }
  int64_t lumaPixels() const { return lumaPixels_; }

 private:
  static bool Compared(const DecodeAhead::Frame& original) {
    return original.havePlanes && !original.planes.empty();
  }

  // The original's messages and the frame count, once for the span.
  void NoteOriginal(int f, const DecodeAhead::Frame& original, LadderIntervalValues& values) {
    if (!original.messages.empty()) notes_.push_back({f, kOriginalNote, original.messages});
    if (!Compared(original)) return;
    ++values.frames;
    lumaPixels_ = int64_t(original.planes.width()) * original.planes.height();
  }

  void MeasureFrame(int f, const DecodeAhead::Frame& original, MovieMeter& meter,
                    LadderIntervalValues& values) {
    DecodeFrameInto(meter.stream, f, true, true, meter.decoded);
    const DecodeAhead::Frame& decoded = meter.decoded;
    if (!decoded.messages.empty()) notes_.push_back({f, meter.movie, decoded.messages});
    if (decoded.size >= 0 && original.size >= 0 && decoded.size != original.size) {
      SizeFault fault{f, meter.movie};
      if (fault.Before(fault_)) fault_ = fault;
      return;
    }
    if (!Compared(original)) return;
    LadderMovieValues& into = values.movies[size_t(meter.movie)];
    LumaMetrics luma = CompareLuma(luma_, decoded.havePlanes ? &decoded.planes : nullptr, nullptr,
                                   &original.planes)
                           .low;
    into.sad += int64_t(luma.absolutes);
    into.psnrSum += luma.psnr;
    into.psnrMin = std::min(into.psnrMin, luma.psnr);
    into.ssimSum += luma.ssim;
    into.squares += luma.squares;
  }

  const SpanJob& job_;
  const bool first_;
  std::vector<std::unique_ptr<MovieMeter>> meters_;
  LumaMeter luma_;
  std::vector<FrameNote> notes_;
  SizeFault fault_;
  int64_t lumaPixels_ = 0;
};

SpanResult EmptySpan(const SpanJob& job) {
  SpanResult result;
  for (size_t k = job.first; k < job.end; ++k) {
    LadderIntervalValues values;
    values.start = (*job.bounds)[k].first;
    values.end = (*job.bounds)[k].second;
    values.movies.resize(job.run->movies.size());
    for (size_t m = 0; m < job.run->movies.size(); ++m) {
      CAVIStream* video = FirstVideoStream(*job.run->movies[m]);
      values.movies[m].bytes = video->GetRangeBytes(values.start, values.end);
    }
    result.intervals.push_back(std::move(values));
  }
  return result;
}

void Collect(std::vector<std::unique_ptr<MovieGroup>>& groups, SpanResult& result) {
  for (auto& group : groups) {
    std::vector<FrameNote>& notes = group->notes();
    result.notes.insert(result.notes.end(), std::make_move_iterator(notes.begin()),
                        std::make_move_iterator(notes.end()));
    if (group->fault().frame >= 0 && group->fault().Before(result.fault))
      result.fault = group->fault();
    result.lumaPixels = std::max(result.lumaPixels, group->lumaPixels());
  }
  // Each group's notes are in frame order; together, movie by movie within a frame.
  std::stable_sort(result.notes.begin(), result.notes.end(),
                   [](const FrameNote& a, const FrameNote& b) {
                     return a.frame != b.frame ? a.frame < b.frame : a.movie < b.movie;
                   });
}

// One thread compares every movie, the original decoded ahead of it.
SpanResult MeasureAlone(const SpanJob& job, const std::atomic<bool>& stop) {
  SpanResult result = EmptySpan(job);
  CAVIStream stream;
  OpenOwnStream(stream, *job.run->original);
  int first = (*job.bounds)[job.first].first;
  int end = std::max(first, std::min((*job.bounds)[job.end - 1].second, job.length));
  SharedDecodeAhead original(stream, first, end, job.run->policy, 1, kOriginalRing, job.threaded);
  std::vector<std::unique_ptr<MovieGroup>> groups;
  groups.push_back(std::make_unique<MovieGroup>(job, 0, 1));
  groups[0]->Measure(original, stop, result);
  original.Stop();
  Collect(groups, result);
  return result;
}

// `count` threads share the movies, the calling thread one of them; none when
// the threads could not be had.
std::optional<SpanResult> MeasureInGroups(const SpanJob& job, size_t count,
                                          const std::atomic<bool>& stop) {
  SpanResult result = EmptySpan(job);
  CAVIStream stream;
  OpenOwnStream(stream, *job.run->original);
  int first = (*job.bounds)[job.first].first;
  int end = std::max(first, std::min((*job.bounds)[job.end - 1].second, job.length));
  SharedDecodeAhead original(stream, first, end, job.run->policy, count, kOriginalRing);
  if (!original.started()) return std::nullopt;
  std::vector<std::unique_ptr<MovieGroup>> groups;
  for (size_t g = 0; g < count; ++g) groups.push_back(std::make_unique<MovieGroup>(job, g, count));
  std::vector<std::thread> threads;
  // A group that ends early lets the others go: they would wait for frames.
  auto measure = [&](size_t g) {
    if (!groups[g]->Measure(original, stop, result)) original.Abandon();
  };
  bool complete = true;
  for (size_t g = 1; g < count && complete; ++g) {
    try {
      threads.push_back(StartJobThread(job.run->policy, [&, g] { measure(g); }));
    } catch (const std::system_error&) {
      complete = false;
      original.Abandon();
    }
  }
  if (complete) measure(0);
  for (std::thread& thread : threads) thread.join();
  original.Stop();
  if (!complete) return std::nullopt;
  Collect(groups, result);
  return result;
}

Status CheckMovies(const LadderMeasuring& run) {
  if (!run.original || !FirstVideoStream(*run.original)) {
    return Status::Error("The original" + (run.original ? NamedMovie(*run.original) : "") +
                         " is not open or has no video stream, so the movies cannot be measured.");
  }
  for (CAVIFile* movie : run.movies) {
    if (!movie || !FirstVideoStream(*movie)) {
      return Status::Error("The movie" + (movie ? NamedMovie(*movie) : "") +
                           " is not open or has no video stream, so it cannot be measured.");
    }
  }
  return Status::Ok();
}

}  // namespace

std::vector<std::pair<int, int>> LadderIntervals(const std::vector<CAVIFile*>& movies) {
  std::vector<CAVIStream*> streams;
  int total = -1;
  for (CAVIFile* movie : movies) {
    CAVIStream* video = movie ? FirstVideoStream(*movie) : nullptr;
    if (!video) return {};
    streams.push_back(video);
    total = total < 0 ? video->GetLength() : std::min(total, video->GetLength());
  }
  if (streams.empty()) return {};
  return CommonKeyFrameIntervals(streams, total);
}

Result<LadderMeasurement> MeasureLadder(const LadderMeasuring& run,
                                        const std::vector<std::pair<int, int>>& bounds) {
  if (Status checked = CheckMovies(run); !checked) return checked;
  LadderMeasurement measurement;
  if (bounds.empty() || run.movies.empty()) return measurement;

  std::vector<CAVIStream*> streams{FirstVideoStream(*run.original)};
  for (CAVIFile* movie : run.movies) streams.push_back(FirstVideoStream(*movie));
  int frames = bounds.back().second;
  int length = std::min(frames, streams[0]->GetLength());
  bool apart = std::all_of(streams.begin(), streams.end(),
                           [](CAVIStream* stream) { return DecodesAfterJumps(*stream); });
  std::vector<std::pair<size_t, size_t>> spans;
  if (apart) spans = MeasuringSpans(bounds, streams, length);
  if (spans.empty()) spans.emplace_back(0, bounds.size());

  // Spans at once, and threads sharing each span's movies, so that about one
  // thread a core compares; each span has one more that decodes its original.
  size_t threads = size_t(JobThreadCount(run.threads));
  size_t atOnce = threads < 2 ? 0 : std::min(spans.size(), threads);
  size_t groups = atOnce == 0 ? 1 : (threads + atOnce - 1) / atOnce;
  groups = std::min(groups, run.movies.size());

  OrderedWork<SpanResult> work(
      spans.size(), [&](size_t unit, size_t, const std::atomic<bool>& stop) {
        SpanJob job{&run, &bounds, spans[unit].first, spans[unit].second, length, atOnce > 0};
        if (groups > 1)
          if (std::optional<SpanResult> result = MeasureInGroups(job, groups, stop)) return *result;
        return MeasureAlone(job, stop);
      });
  work.Start(atOnce, 2 * std::max<size_t>(atOnce, 1), run.policy);

  while (std::optional<SpanResult> span = work.Next()) {
    // A span cut short by the abort holds part of its values only.
    if (Aborted(run)) {
      work.Stop();
      return Status::Error(kLadderMeasuringAborted);
    }
    auto note = span->notes.begin();
    for (const LadderIntervalValues& values : span->intervals) {
      for (int f = values.start; f < std::min(values.end, length); ++f) {
        if (run.progress) run.progress(f, length);
        for (; note != span->notes.end() && note->frame == f; ++note)
          if (run.messages) ShowMessages(*run.messages, note->messages);
        if (span->fault.frame == f) {
          work.Stop();
          return Status::Error(
              "The movie " + run.movies[size_t(span->fault.movie)]->GetFileName() +
              " has pictures of another size or bit depth than the original " +
              run.original->GetFileName() + " from frame " + std::to_string(f) +
              " on: every movie of a ladder must have the original's picture size and bit depth.");
        }
      }
    }
    measurement.lumaPixels = std::max(measurement.lumaPixels, span->lumaPixels);
    for (LadderIntervalValues& values : span->intervals)
      measurement.intervals.push_back(std::move(values));
  }
  if (run.progress) run.progress(length, length);
  return measurement;
}

}  // namespace zembrel
