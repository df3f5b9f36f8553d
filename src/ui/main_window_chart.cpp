// The chart of the oracle's decision beside the main window.

#include "oracle/chart_data.h"
#include "oracle/ladder_chart_data.h"
#include "ui/main_window.h"
#include "ui/oracle_chart.h"
#include "ui/oracle_options_dialog.h"
#include "ui/window_placement.h"

namespace zembrel::ui {
namespace {

// The row that holds `frame`; -1 for none.
int RowAt(const EncodingList& rows, int frame) {
  for (int i = 0; i < rows.RowCount(); ++i) {
    RowValues row = rows.Values(i);
    if (row.start <= frame && frame < row.end) return i;
  }
  return -1;
}

// 0 LOW, 1 FAST: the encoding of the row that holds `frame`; -1 for none.
int RowEncodingAt(const EncodingList& rows, int frame) {
  int row = RowAt(rows, frame);
  if (row < 0) return -1;
  return rows.Values(row).movie == kLowMovie ? 0 : 1;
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
  if (HasLadder()) {
    ShowLadderChartOfProject();
    return;
  }
  if (!low_.IsOpen() || !fast_.IsOpen()) return;
  std::string originalPath;
  live_.GetString(kMovieSection, kOriginalFileKey, originalPath);
  CAVIFile original;
  if (!originalPath.empty()) original.OpenOriginal(originalPath);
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

// A ladder's chart from the metrics file its measuring wrote beside the
// first movie; without a usable one no chart (nor one of other movies left
// open), and the status line says why.
void CMainDlg::ShowLadderChartOfProject() {
  std::string originalPath;
  live_.GetString(kMovieSection, kOriginalFileKey, originalPath);
  CAVIFile original;
  if (!originalPath.empty()) original.Open(originalPath);
  std::vector<CAVIFile*> movies;
  for (const std::unique_ptr<CAVIFile>& movie : ladder_) movies.push_back(movie.get());
  std::string path = DefaultLadderMetricsFile(LadderPath(0));
  std::string why;
  std::optional<LadderMeasurement> measurement = LoadLadderMetricsFor(movies, original, path, why);
  if (!measurement) {
    chart_->hide();
    if (!why.empty()) SetStatusText("No oracle chart: the metrics file " + path + " " + why + ".");
    return;
  }
  std::vector<int> chosen;
  for (const LadderIntervalValues& interval : measurement->intervals) {
    int row = RowAt(List(), interval.start);
    chosen.push_back(row >= 0 ? List().Values(row).movie : -1);
  }
  chart_->ShowLadder(MakeLadderChartData(*measurement, chosen));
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
  int row = RowAt(List(), frame);
  if (row >= 0) SelectRow(row);
}

}  // namespace zembrel::ui
