/*
 * Turns the quality figures of intervals into LOW or FAST choices, and those choices into rows of
 * the host's encoding list. Each choice extends a run of equal ones, and a row is written when the
 * choice flips or the run is flushed. Intervals must therefore come in frame order, with a flush
 * after the last.
 */
#include "oracle/oracle.h"

#include <cmath>

#include "oracle/oracle_file.h"
#include "oracle/oracle_texts.h"
#include "oracle/progress_display.h"

namespace zembrel {

COracle::COracle() : file_(std::make_unique<OracleFile>()) {}

// Defined here because the header only forward-declares OracleFile, which must be complete to be
// deleted.
COracle::~COracle() = default;

void COracle::AddInterval(double qualityLow, double qualityFast, int start, int end) {
  auto record = std::make_unique<COracleInterval>();
  record->qualityLow = qualityLow;
  record->qualityFast = qualityFast;
  record->sortKey = std::fabs(qualityLow - qualityFast);
  record->startFrame = start;
  record->endFrame = end;
  record->lowVideoBytes = lowVideo_ ? lowVideo_->GetRangeBytes(start, end) : 0;
  record->fastVideoBytes = fastVideo_ ? fastVideo_->GetRangeBytes(start, end) : 0;
  record->audioBytes = 0;
  if (lowAudio_) {
    int first = lowAudio_->SampleFromStream(lowVideo_, start);
    int last = lowAudio_->SampleFromStream(lowVideo_, end);
    record->audioBytes = lowAudio_->GetRangeBytes(first, last);
  }
  record->settled = false;
  record->choice = 0;
  intervals_.push_back(std::move(record));
}

void COracle::ClearIntervals() {
  // sorted_ holds plain pointers to records that intervals_ owns, so both are emptied together.
  sorted_.clear();
  intervals_.clear();
}

bool COracle::Decide(COracleInterval& record) {
  // LOW at 120 against FAST at 100 gives 20 percent, which an oracleValue of 25 accepts as LOW.
  // The 1e-8 avoids dividing by zero.
  double ratio = 100.0 / (record.qualityFast + 1e-8) * (record.qualityLow + 1e-8) - 100.0;
  bool ratioSaysLow = ratio <= oracleValue;
  // Truncated like the integer it stands for, but kept in a double so that
  // differences beyond 32 bits still compare right.
  double difference = std::trunc(std::fabs(record.qualityLow - record.qualityFast));
  record.ratio = ratio;
  record.difference = difference;
  record.tolerance = (record.endFrame - record.startFrame) * comparisonValue;
  // Overrides the ratio: 30 frames at a comparisonValue of 2 allow 60, so a difference of 59.9,
  // cut to 59, takes the smaller movie; equal sizes take FAST.
  if ((record.endFrame - record.startFrame) * comparisonValue > difference) {
    record.settled = true;
    record.reason = ChoiceReason::kTolerance;
    return record.lowVideoBytes < record.fastVideoBytes;
  }
  record.settled = false;
  record.reason = ChoiceReason::kRatio;
  return ratioSaysLow;
}

void COracle::ExtendRun(COracleInterval& record, bool low, OracleRunState& run) {
  int type = low ? 1 : 2;
  if (run.type == -1) run.type = type;
  if (run.type != type) {
    // run.end is still the previous interval's end: LOW to 10, LOW to 25, then FAST writes LOW 0
    // to 25.
    AddRow(run.type == 1, run.start, run.end);
    run.type = type;
    run.start = run.end;
  }
  record.choice = type;
  run.end = record.endFrame;
}

void COracle::FlushRun(OracleRunState& run) {
  if (run.start < run.end) AddRow(run.type == 1, run.start, run.end);
}

void COracle::AskAll() {
  StartStage();
  OracleRunState run;
  int count = int(intervals_.size());
  int k = 0;
  for (auto& record : intervals_) {
    ++k;
    SetPosition(int(k * (10000.0 / count)));
    host->SetStatusText(AskingText(k, count));
    bool low = DecideInterval(*record);
    ExtendRun(*record, low, run);
  }
  FlushRun(run);
  EndStage();
}

void COracle::AddRow(bool isLow, int start, int end) {
  host->SetEncodingRow(isLow ? lowMovie : fastMovie, isLow, start, end, -1);
  host->ShowRow(host->GetRowCount() - 1);
}

void COracle::StartStage() {
  host->SetProgressRange(10000);
  SetPosition(0);
}

void COracle::SetPosition(int position) { ShowProgressAt(*host, position, 10000); }

void COracle::EndStage() { SetPosition(10000); }

void COracle::Tell(const std::string& text, const std::string& caption) {
  host->MessageBox(text, caption, MessageButtons::Ok);
}

void COracle::Fail(const std::string& text) {
  Tell(text);
  failed = true;
  // Later failures are shown too, but the first reason stays.
  if (failure.empty()) failure = text;
}

}  // namespace zembrel
