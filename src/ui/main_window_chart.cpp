// The chart of the oracle's decision beside the main window.

#include "oracle/chart_data.h"
#include "ui/main_window.h"
#include "ui/oracle_chart.h"
#include "ui/oracle_options_dialog.h"
#include "ui/window_placement.h"

namespace zembrel::ui {
namespace {

// 0 LOW, 1 FAST: the encoding of the row that holds `frame`; -1 for none.
int RowEncodingAt(const EncodingList& rows, int frame) {
  for (int i = 0; i < rows.RowCount(); ++i) {
    RowValues row = rows.Values(i);
    if (row.start <= frame && frame < row.end) return row.movie == kLowMovie ? 0 : 1;
  }
  return -1;
}

std::string DefaultOracleFile(const std::string& lowName) {
  return lowName.substr(0, lowName.rfind('.')) + "_oracle.dat";
}

}  // namespace

void CMainDlg::ShowOracleChartOfRun() {
  const COracle& oracle = job_.oracle;
  if (oracle.failed || !oracle.HasMetrics() || oracle.Intervals().empty()) return;
  chart_->Show(MakeChartData(oracle.MetricsRecords(), oracle.Choices()));
  ShowChart();
}

// The project names no oracle file: the one the oracle options name, or the
// LOW movie's default.
void CMainDlg::ShowOracleChartOfProject() {
  oracleOptions_->choices = LoadOracleChoices(live_);
  if (!low_.IsOpen() || !fast_.IsOpen()) return;
  std::string originalPath;
  live_.GetString(kMovieSection, kOriginalFileKey, originalPath);
  CAVIFile original;
  if (!originalPath.empty()) original.OpenOriginal(originalPath, false);
  std::optional<std::vector<MetricsRecord>> records;
  for (const std::string& file :
       {DefaultOracleFile(low_.GetFileName()), oracleOptions_->oracleFile}) {
    records = LoadMetricsFor(low_, fast_, original, file);
    if (records) break;
  }
  if (!records) return;
  std::vector<int> chosen;
  for (const MetricsRecord& r : *records) chosen.push_back(RowEncodingAt(List(), r.start));
  chart_->Show(MakeChartData(*records, chosen));
  ShowChart();
}

// The first time beside the window, not over it; later where the user put it.
void CMainDlg::ShowChart() {
  if (!chartPlaced_) PlaceBesideOwner(*chart_, *this);
  chartPlaced_ = true;
  chart_->show();
  chart_->raise();
}

void CMainDlg::GoToIntervalAt(int frame) {
  if (busy_) return;
  MoveTo(frame);
  const EncodingList& rows = List();
  for (int i = 0; i < rows.RowCount(); ++i) {
    RowValues row = rows.Values(i);
    if (row.start <= frame && frame < row.end) {
      SelectRow(i);
      return;
    }
  }
}

}  // namespace zembrel::ui
