// The size limit: intervals switched to their smaller encoding, those whose
// encodings differ least in quality first, until the estimated size fits.

#include "oracle/oracle.h"
#include "oracle/oracle_texts.h"

namespace zembrel {
namespace {

// An undecided interval has no video size yet and counts as 0.
double VideoKBytes(const COracleInterval& record) {
  if (record.choice == 1) return double(record.lowVideoBytes) * 0.001;
  if (record.choice == 2) return double(record.fastVideoBytes) * 0.001;
  return 0;
}

}  // namespace

void COracle::Optimize(double limitKBytes) {
  StartStage();
  // The list holds plain pointers into intervals_, so entries of an earlier run must go before it
  // is filled again.
  sorted_.clear();
  int candidates = 0;
  int count = int(intervals_.size());
  int k = 0;
  for (auto& record : intervals_) {
    ++k;
    SetPosition(int(k * (10000.0 / count)));
    host->SetStatusText(SortingText(k, count));
    // Settled intervals keep their choice whatever the limit.
    if (record->settled) continue;
    InsertSorted(record.get());
    ++candidates;
  }
  EndStage();

  double total = FinalSize();
  host->SetStatusText("Optimizing...");
  for (COracleInterval* record : sorted_) {
    // Stops as soon as the total fits, a total equal to the limit included, so the remaining
    // intervals keep their choices.
    if (!(total > limitKBytes)) break;
    // Swapping the old video size for the new one keeps the total current without summing all
    // intervals again.
    total -= VideoKBytes(*record);
    record->choice = record->lowVideoBytes < record->fastVideoBytes ? 1 : 2;
    total += VideoKBytes(*record);
    record->settled = true;
    record->reason = ChoiceReason::kSizeLimit;
    --candidates;
  }
  RebuildList();
  // The count reaches 0 when no unsettled interval is left to switch, or when there was none at
  // the start.
  host->SetStatusText(candidates == 0 ? "Reached minimal size!" : "Waiting!");
}

// Keeps sorted_ in rising sortKey order; passing equal keys leaves ties in movie order.
void COracle::InsertSorted(COracleInterval* record) {
  auto at = sorted_.begin();
  while (at != sorted_.end() && !((*at)->sortKey > record->sortKey)) ++at;
  sorted_.insert(at, record);
}

double COracle::FinalSize() {
  double total = 0;
  for (auto& record : intervals_) {
    if (record->choice != 1 && record->choice != 2) {
      total += double(record->audioBytes) * 0.001;
      host->MessageBox("Oracle Error in getting final AVI size!", kOracleErrorCaption,
                       MessageButtons::Ok);
      continue;
    }
    total += double(record->audioBytes) * 0.001 + VideoKBytes(*record);
  }
  return total;
}

void COracle::RebuildList() {
  host->DeleteAllRows();
  OracleRunState run;
  for (auto& record : intervals_) ExtendRun(*record, record->choice == 1, run);
  FlushRun(run);
}

}  // namespace zembrel
