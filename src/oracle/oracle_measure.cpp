// The oracle's measuring run: every frame of the three movies decoded and
// compared, the values written to the oracle file, each interval decided.

#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "oracle/byte_differences.h"
#include "oracle/decode_ahead.h"
#include "oracle/held_messages.h"
#include "oracle/oracle.h"
#include "oracle/oracle_file.h"
#include "oracle/oracle_movies.h"
#include "oracle/oracle_texts.h"

namespace zembrel {
namespace {

constexpr char kBufferSizeInvalid[] =
    "Buffer Size Invalid! This error happens, if one of the AVIs (Original, Low or Fast) is not "
    "compatible with the others. To remove this problem, you have to change the AVIs, that they "
    "all have the same color-bits (for example 24 bits).\r\n\r\nExample: You get this error, if "
    "your original AVI is at 15 bit and your low AVI at 24 bit. Try to re-encode the original as "
    "24 bit.";

enum Movie { kLow, kFast, kOriginal, kMovies };

// The pictures are comparable when every movie that has reported a size
// reported the same one. A movie whose first frames of the run could not be
// decoded has reported none yet and takes no part: it has no picture to add.
bool SizesAgree(const std::array<int, kMovies>& sizes, int& common) {
  common = -1;
  for (int size : sizes) {
    if (size < 0) continue;
    if (common >= 0 && size != common) return false;
    common = size;
  }
  if (common < 0) common = 0;
  return true;
}

}  // namespace

// The decoding threads and what the comparison keeps from frame to frame.
struct COracle::MeasureRun {
  // Every frame the run compares, in order: what each movie decodes ahead.
  void StartDecoding(const std::array<CAVIStream*, kMovies>& streams,
                     const std::list<std::unique_ptr<COracleInterval>>& intervals, int length,
                     bool planes) {
    for (auto& record : intervals)
      for (int f = record->startFrame; f < record->endFrame && f < length; ++f) frames.push_back(f);
    for (int m = 0; m < kMovies; ++m)
      movies[m] = std::make_unique<DecodeAhead>(*streams[m], frames, 4, planes);
  }
  void StopDecoding() {
    for (auto& movie : movies) movie->Stop();
  }

  // Set up before the threads start and taken down after they end (members
  // are destroyed in reverse order).
  MessageHoldingScope holding;
  std::vector<int> frames;
  std::array<std::unique_ptr<DecodeAhead>, kMovies> movies;
  // The size each movie's last decode reported; -1 before its first.
  std::array<int, kMovies> sizes{-1, -1, -1};
  LumaMeter meter;
};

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
  for (auto& record : intervals_) record->qualityLow = record->qualityFast = 0;

  MeasureRun run;
  run.StartDecoding({lowVideo_, fastVideo_, originalVideo_}, intervals_, referenceLength_,
                    measureMetrics);
  for (auto& record : intervals_) {
    if (!MeasureInterval(*record, run) || !StoreMeasured(*record)) return false;
    ExtendRun(*record, DecideInterval(*record), state);
  }
  FlushRun(state);
  run.StopDecoding();
  for (auto& record : intervals_)
    if (!WritePair(*record)) return false;
  EndStage();
  host->SetStatusText("Waiting!");
  return true;
}

bool COracle::MeasureInterval(COracleInterval& record, MeasureRun& run) {
  record.metrics.Clear();
  for (int f = record.startFrame; f < record.endFrame; ++f) {
    if (f >= referenceLength_) continue;
    if (pausePoint) pausePoint();
    double differenceLow = 0;
    double differenceFast = 0;
    FrameMetrics metrics;
    if (!CompareFrame(f, record, run, differenceLow, differenceFast, metrics)) return false;
    record.qualityLow += differenceLow;
    record.qualityFast += differenceFast;
    record.metrics.Add(metrics);
  }
  return true;
}

namespace {

const YuvPicture* PlanesOf(const DecodeAhead::Frame& frame) {
  return frame.havePlanes ? &frame.planes : nullptr;
}

}  // namespace

bool COracle::CompareFrame(int frame, const COracleInterval& record, MeasureRun& run,
                           double& differenceLow, double& differenceFast, FrameMetrics& metrics) {
  SetPosition(int(10000.0 / referenceLength_ * frame));
  host->SetStatusText(AskingText(frame, referenceLength_));

  std::array<DecodeAhead::Frame*, kMovies> pictures;
  for (int m = 0; m < kMovies; ++m) {
    pictures[m] = &run.movies[m]->Next();
    ShowHeldMessages(pictures[m]->messages);
    if (pictures[m]->size >= 0) run.sizes[m] = pictures[m]->size;
  }
  int size = 0;
  bool comparable = SizesAgree(run.sizes, size);
  ByteDifferenceSums sums;
  if (comparable)
    sums = SumByteDifferences(pictures[kLow]->pixels, pictures[kFast]->pixels,
                              pictures[kOriginal]->pixels, size_t(size));
  if (comparable)
    metrics = CompareLuma(run.meter, PlanesOf(*pictures[kLow]), PlanesOf(*pictures[kFast]),
                          PlanesOf(*pictures[kOriginal]));
  for (auto& movie : run.movies) movie->Release();
  if (!comparable) {
    Fail(kBufferSizeInvalid);
    return false;
  }
  double frames = record.endFrame - record.startFrame;
  if (frames == 0) frames = 1;
  differenceLow = double(sums.low) / frames;
  differenceFast = double(sums.fast) / frames;
  return true;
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
