#pragma once

// "Oracle Chart": a picture of the oracle's decision beside the main window.
// Above, per interval, both encodings' mean PSNR and video size, the chosen
// encoding marked; below, the size-quality curve of the equal-slope fit with
// the LOW-only, FAST-only and current mixes. A click on an interval asks the
// main window to select its row and move to its start frame. For a ladder
// project, per interval the chosen movie's PSNR and size and the other
// movies' PSNR, and below the ladder's curve with the current mix.

#include <QDialog>
#include <functional>
#include <utility>
#include <vector>

#include "oracle/chart_data.h"
#include "oracle/ladder_chart_data.h"

class QChart;
class QChartView;
class QLabel;

namespace zembrel::ui {

class COracleChartDlg : public QDialog {
  Q_OBJECT

 public:
  explicit COracleChartDlg(QWidget* parent = nullptr);

  void Show(const ChartData& data);
  void ShowLadder(const LadderChartData& data);
  const ChartData& Data() const { return data_; }
  const LadderChartData& LadderData() const { return ladder_; }
  // Called with an interval's start frame when the user clicks it.
  std::function<void(int startFrame)> onIntervalClicked;
  // The interval under a point of the upper chart's view; -1 for none.
  int IntervalAt(const QPoint& viewPoint) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildIntervalChart();
  void BuildCurveChart();
  void BuildLadderIntervalChart();
  void BuildLadderCurveChart();
  void SetCharts(QChart* intervals, QChart* curve);

  ChartData data_;
  LadderChartData ladder_;
  std::vector<std::pair<int, int>> bounds_;  // the intervals shown, for clicks
  QChartView* intervals_ = nullptr;
  QChartView* curve_ = nullptr;
  QLabel* summary_ = nullptr;
};

}  // namespace zembrel::ui
