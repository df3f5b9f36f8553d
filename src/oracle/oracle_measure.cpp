// The oracle's measuring run: every frame of the three movies decoded and
// compared, the values written to the oracle file, each interval decided.
//
// Where every movie decodes from its key frames alone, spans of intervals are
// measured on several threads at once, each thread with streams of its own.
// Whatever measured them, the intervals are reported, stored and decided on the
// calling thread in frame order, so the progress, the messages, the oracle file
// and the rows are those of measuring in order.

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "media/messages.h"
#include "oracle/byte_differences.h"
#include "oracle/measuring_plan.h"
#include "oracle/oracle.h"
#include "oracle/oracle_file.h"
#include "oracle/oracle_movies.h"
#include "oracle/oracle_texts.h"
#include "oracle/ordered_work.h"
#include "oracle/picture_differences.h"
#include "oracle/picture_source.h"

namespace zembrel {
namespace {

constexpr char kBufferSizeInvalid[] =
    "Buffer Size Invalid! This error happens, if one of the AVIs (Original, Low or Fast) is not "
    "compatible with the others. To remove this problem, you have to change the AVIs, that they "
    "all have the same color-bits (for example 24 bits).\r\n\r\nExample: You get this error, if "
    "your original AVI is at 15 bit and your low AVI at 24 bit. Try to re-encode the original as "
    "24 bit.";

// The size each movie's decodes last reported; -1 before the first.
using MovieSizes = std::array<int, kMovies>;

// The pictures are comparable when every movie that has reported a size
// reported the same one. A movie whose first frames of the run could not be
// decoded has reported none yet and takes no part: it has no picture to add.
bool SizesAgree(const MovieSizes& sizes, int& common) {
  common = -1;
  for (int size : sizes) {
    if (size < 0) continue;
    if (common >= 0 && size != common) return false;
    common = size;
  }
  if (common < 0) common = 0;
  return true;
}

// One frame's distance from the original, divided by its interval's frames.
struct FrameDifferences {
  double low = 0;
  double fast = 0;
};

// A lent picture that cannot be converted compares as one that did not decode.
FrameDifferences CompareFrame(PictureDifferences& differences, const FramePictures& pictures,
                              int frame, int size, int intervalFrames, MediaMessages& messages) {
  std::string failure;
  ByteDifferenceSums sums = differences.Sum(
      {pictures.pixels[kLow], pictures.lent[kLow]}, {pictures.pixels[kFast], pictures.lent[kFast]},
      {pictures.pixels[kOriginal], pictures.lent[kOriginal]}, size_t(size), &failure);
  if (!failure.empty()) {
    messages.push_back(
        {"Frame " + std::to_string(frame) + " could not be compared with the original: " + failure,
         "Error"});
  }
  double frames = intervalFrames == 0 ? 1 : intervalFrames;
  return {double(sums.low) / frames, double(sums.fast) / frames};
}

void AddFrame(IntervalValues& values, const FrameDifferences& frame, const FrameMetrics& metrics) {
  values.qualityLow += frame.low;
  values.qualityFast += frame.fast;
  values.metrics.Add(metrics);
}

// What the report in frame order needs of a frame besides its number: the
// messages of its decodes and the sizes they reported that the measuring thread
// had not seen before, with the interval's values before the frame, which are
// what a run ending at this frame leaves.
struct FrameEvent {
  int frame = 0;
  MovieSizes reported{-1, -1, -1};
  MediaMessages messages;
  IntervalValues before;
};

struct IntervalMeasurement {
  IntervalValues values;
  // Only frames with messages or new sizes, unless an observer took them.
  std::vector<FrameEvent> events;
  // The frame whose sizes differ from those seen before; -1 when none did.
  int failedAt = -1;
};

// How a measuring thread runs: its pause point, when to give up, and who takes
// each frame's event as it comes (none: the events are kept).
struct MeasuringControl {
  JobThreadPolicy* policy = nullptr;
  LumaMeter* meter = nullptr;                 // the thread's own
  PictureDifferences* differences = nullptr;  // the thread's own
  const std::atomic<bool>* stop = nullptr;
  std::function<void(FrameEvent&)> observer;
};

// One measuring thread's control, with the meter and the differences it points
// to, which are the thread's own.
struct ThreadMeasuring {
  ThreadMeasuring(JobThreadPolicy* policy, const std::atomic<bool>* stop) {
    control.policy = policy;
    control.meter = &meter;
    control.differences = &differences;
    control.stop = stop;
  }
  ThreadMeasuring(const ThreadMeasuring&) = delete;
  ThreadMeasuring& operator=(const ThreadMeasuring&) = delete;

  LumaMeter meter;
  PictureDifferences differences;
  MeasuringControl control;
};

// Measures frames start .. end - 1 below `length`; `seen` carries the sizes
// the thread has seen from one interval to the next.
IntervalMeasurement MeasureInterval(int start, int end, int length, PictureSource& source,
                                    MovieSizes& seen, const MeasuringControl& control) {
  IntervalMeasurement measured;
  for (int f = start; f < end && f < length; ++f) {
    if (control.stop && control.stop->load()) break;
    PassPausePoint(control.policy);
    FramePictures& pictures = source.Decode(f);
    FrameEvent event{f, {-1, -1, -1}, std::move(pictures.messages), measured.values};
    bool eventful = false;
    for (int m = 0; m < kMovies; ++m) {
      if (pictures.sizes[m] < 0 || pictures.sizes[m] == seen[m]) continue;
      seen[m] = event.reported[m] = pictures.sizes[m];
      eventful = true;
    }
    int size = 0;
    bool comparable = SizesAgree(seen, size);
    if (comparable) {
      AddFrame(measured.values,
               CompareFrame(*control.differences, pictures, f, size, end - start, event.messages),
               CompareLuma(*control.meter, pictures.planes[kLow], pictures.planes[kFast],
                           pictures.planes[kOriginal]));
    }
    source.Release();
    eventful = eventful || !event.messages.empty();
    if (control.observer)
      control.observer(event);
    else if (eventful)
      measured.events.push_back(std::move(event));
    if (!comparable) {
      measured.failedAt = f;
      break;
    }
  }
  return measured;
}

// The intervals of one span, in order; it ends early where one failed.
using SpanMeasurement = std::vector<IntervalMeasurement>;

std::vector<std::pair<int, int>> Bounds(const std::list<std::unique_ptr<COracleInterval>>& list) {
  std::vector<std::pair<int, int>> bounds;
  for (auto& record : list) bounds.emplace_back(record->startFrame, record->endFrame);
  return bounds;
}

}  // namespace

bool COracle::Measure() {
  lowVideo_ = FirstVideoStream(lowMovie);
  fastVideo_ = FirstVideoStream(fastMovie);
  originalVideo_ = FirstVideoStream(originalMovie);
  if (!originalVideo_) {
    Fail("The ORIGINAL movie" + NamedMovie(originalMovie) +
         " is not open or has no video stream, so the oracle cannot measure. Open the "
         "original movie and run the oracle again.");
    return false;
  }
  StartStage();
  // The length of a stream being read does not change during the run.
  referenceLength_ = lowVideo_->GetLength();
  OracleRunState state;
  for (auto& record : intervals_) {
    record->qualityLow = record->qualityFast = 0;
    record->metrics.Clear();
  }

  MeasuringPlan plan = PlanMeasuring(Bounds(intervals_), {lowVideo_, fastVideo_, originalVideo_},
                                     referenceLength_, JobThreadCount(threadCount));
  bool measured = plan.inOrder ? MeasureInOrder(state) : MeasureSpans(plan, state);
  if (!measured) return false;
  FlushRun(state);
  for (auto& record : intervals_)
    if (!WritePair(*record)) return false;
  EndStage();
  host->SetStatusText("Waiting!");
  return true;
}

// Each movie decoded in order on a thread of its own, ahead of this thread,
// which compares and reports each frame as it comes.
bool COracle::MeasureInOrder(OracleRunState& state) {
  int frames = intervals_.empty() ? 0 : std::min(intervals_.back()->endFrame, referenceLength_);
  DecodedAheadPictures source({lowVideo_, fastVideo_, originalVideo_}, 0, frames, threads,
                              JobThreadCount(threadCount) > 1, measureMetrics);
  MovieSizes seen{-1, -1, -1};
  ThreadMeasuring measuring(threads, nullptr);
  measuring.control.observer = [this](FrameEvent& event) {
    ReportFrame(event.frame);
    ShowMessages(*host, event.messages);
  };
  for (auto& record : intervals_) {
    IntervalMeasurement measured = MeasureInterval(
        record->startFrame, record->endFrame, referenceLength_, source, seen, measuring.control);
    if (measured.failedAt >= 0) return FailSizes(*record, measured.values);
    if (!FinishInterval(*record, measured.values, state)) return false;
  }
  return true;
}

// Spans measured on threads of their own; their frames are reported here in
// order, with the sizes the run has seen so far, as measuring in order would.
bool COracle::MeasureSpans(const MeasuringPlan& plan, OracleRunState& state) {
  std::vector<COracleInterval*> records;
  for (auto& record : intervals_) records.push_back(record.get());
  std::array<CAVIFile*, kMovies> movies{&lowMovie, &fastMovie, &originalMovie};
  std::vector<std::unique_ptr<OwnStreams>> streams(plan.threads);
  int length = referenceLength_;
  JobThreadPolicy* policy = threads;
  bool planes = measureMetrics;

  OrderedWork<SpanMeasurement> work(
      plan.spans.size(), [&](size_t unit, size_t thread, const std::atomic<bool>& stop) {
        if (!streams[thread]) streams[thread] = std::make_unique<OwnStreams>(movies);
        auto [first, end] = plan.spans[unit];
        std::unique_ptr<PictureSource> source;
        if (plan.decodeAhead) {
          source = std::make_unique<DecodedAheadPictures>(
              streams[thread]->Streams(), records[first]->startFrame,
              std::min(records[end - 1]->endFrame, length), policy, true, planes);
        } else {
          source = std::make_unique<DirectPictures>(streams[thread]->Streams(), planes);
        }
        ThreadMeasuring measuring(policy, &stop);
        MovieSizes seen{-1, -1, -1};
        SpanMeasurement span;
        for (size_t k = first; k < end && !stop; ++k) {
          span.push_back(MeasureInterval(records[k]->startFrame, records[k]->endFrame, length,
                                         *source, seen, measuring.control));
          if (span.back().failedAt >= 0) break;
        }
        return span;
      });
  // Enough spans ahead that no thread waits while this one reports.
  work.Start(plan.threads, 2 * plan.threads, policy);

  MovieSizes seen{-1, -1, -1};
  size_t next = 0;
  while (std::optional<SpanMeasurement> span = work.Next()) {
    for (IntervalMeasurement& measured : *span) {
      COracleInterval& record = *records[next++];
      auto event = measured.events.begin();
      for (int f = record.startFrame; f < record.endFrame && f < length; ++f) {
        PassPausePoint(policy);
        ReportFrame(f);
        if (event == measured.events.end() || event->frame != f) continue;
        ShowMessages(*host, event->messages);
        for (int m = 0; m < kMovies; ++m)
          if (event->reported[m] >= 0) seen[m] = event->reported[m];
        int size = 0;
        if (!SizesAgree(seen, size) || f == measured.failedAt) {
          work.RequestStop();
          return FailSizes(record, event->before);
        }
        ++event;
      }
      if (!FinishInterval(record, measured.values, state)) {
        work.RequestStop();
        return false;
      }
    }
  }
  return true;
}

void COracle::ReportFrame(int frame) {
  SetPosition(int(10000.0 / referenceLength_ * frame));
  host->SetStatusText(AskingText(frame, referenceLength_));
}

bool COracle::FinishInterval(COracleInterval& record, const IntervalValues& values,
                             OracleRunState& state) {
  record.qualityLow = values.qualityLow;
  record.qualityFast = values.qualityFast;
  record.metrics = values.metrics;
  if (!StoreMeasured(record)) return false;
  ExtendRun(record, DecideInterval(record), state);
  return true;
}

// The pictures of the movies differ in size: the run ends with the interval's
// values summed so far.
bool COracle::FailSizes(COracleInterval& record, const IntervalValues& summedSoFar) {
  record.qualityLow = summedSoFar.qualityLow;
  record.qualityFast = summedSoFar.qualityFast;
  record.metrics = summedSoFar.metrics;
  Fail(kBufferSizeInvalid);
  return false;
}

// The pair goes to the file at once, so that a failing disk ends the run here.
bool COracle::StoreMeasured(COracleInterval& record) {
  record.sortKey = std::fabs(record.qualityLow - record.qualityFast);
  if (!writeOracleFile_) return true;
  if (!WritePair(record)) return false;
  Status flushed = file_->Flush();
  if (flushed) return true;
  Fail("Could not write the oracle file " + fileName_ + ": " + flushed.message() + ".");
  return false;
}

bool COracle::WritePair(const COracleInterval& record) {
  if (!writeOracleFile_) return true;
  return WriteValue(record.qualityLow) && WriteValue(record.qualityFast);
}

}  // namespace zembrel
