/*
 * Draws two charts above a summary, either for a LOW/FAST mix or for a ladder of movies. Show and
 * ShowLadder each copy their data, refill bounds_ with the interval limits, build the upper and
 * the lower chart and write the summary, so the window shows whichever was called last. The
 * builders work out the value ranges first, make axes from them, then attach the series and hand
 * the chart to SetCharts, which deletes the one it replaces. A mouse press on the upper chart goes
 * through eventFilter to IntervalAt, which turns the point into a frame and looks it up in
 * bounds_.
 */
#include "ui/oracle_chart.h"

#include <QChart>
#include <QChartView>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QLocale>
#include <QMouseEvent>
#include <QScatterSeries>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <iterator>

#include "oracle/frame_metrics.h"
#include "ui/number_text.h"

namespace zembrel::ui {
namespace {

constexpr const char* kLowColour = "#1f77b4";
constexpr const char* kFastColour = "#d62728";

// A step line over the intervals: each interval's value held from its start
// to its end.
QLineSeries* StepSeries(const ChartData& data, const QString& name, const char* colour,
                        double (*value)(const ChartInterval&, int), int side) {
  auto* series = new QLineSeries;
  series->setName(name);
  series->setColor(QColor(colour));
  // Two points an interval make the steps: 40 dB over 0 to 10 and 42 dB over 10 to 20 give (0,40),
  // (10,40), (10,42), (20,42), a vertical jump at frame 10.
  for (const ChartInterval& interval : data.intervals) {
    double v = value(interval, side);
    series->append(interval.start, v);
    series->append(interval.end, v);
  }
  return series;
}

// Index 0 is LOW and 1 is FAST in both arrays; an interval's chosen uses the same numbers.
double Psnr(const ChartInterval& interval, int side) { return interval.psnr[side]; }
double KBytes(const ChartInterval& interval, int side) { return interval.kbytes[side]; }

void Attach(QChart* chart, QAbstractSeries* series, QValueAxis* x, QValueAxis* y) {
  // The series has to be in the chart before attachAxis, and the caller must have added both axes
  // to that chart already; addSeries also passes ownership of the series to the chart.
  chart->addSeries(series);
  series->attachAxis(x);
  series->attachAxis(y);
}

// Ticks on round values, labelled with as many decimals as their step needs.
QValueAxis* Axis(const QString& title, double low, double high) {
  auto* axis = new QValueAxis;
  axis->setTitleText(title);
  // An empty or reversed range becomes one unit wide, as the size axis does when there are no
  // intervals: 0 to 0 becomes 0 to 1.
  if (high <= low) high = low + 1;
  axis->setRange(low, high);
  axis->applyNiceNumbers();
  // applyNiceNumbers may widen the range and change the tick count, so the step is read back from
  // the axis after it. With one tick the divisor stays 1.
  double step = (axis->max() - axis->min()) / std::max(axis->tickCount() - 1, 1);
  // A step of 0.5 gives ceil(0.30) = 1 decimal and 0.05 gives ceil(1.30) = 2. Taking off 1e-9
  // keeps a step of 0.1 that is off by rounding at 1 decimal instead of 2.
  int decimals = step >= 1 ? 0 : int(std::ceil(-std::log10(step) - 1e-9));
  axis->setLabelFormat(QString("%.%1f").arg(std::clamp(decimals, 0, 6)));
  return axis;
}

// Numbers as the other windows show them, in the user's locale.
QChart* NewChart(const QString& title) {
  auto* chart = new QChart;
  chart->setTitle(title);
  QLocale locale;
  locale.setNumberOptions(QLocale::OmitGroupSeparator);
  chart->setLocale(locale);
  chart->setLocalizeNumbers(true);
  chart->legend()->setMarkerShape(QLegend::MarkerShapeFromSeries);
  return chart;
}

// The chosen movie's PSNR and size of a ladder; its markers, one colour a movie, in turn.
constexpr const char* kChosenColour = "#505050";
constexpr const char* kMovieColours[] = {"#2ca02c", "#1f77b4", "#d62728", "#9467bd", "#ff7f0e",
                                         "#8c564b", "#e377c2", "#17becf", "#bcbd22", "#7f7f7f"};

QScatterSeries* Marker(const QString& name, const char* colour, double size) {
  auto* series = new QScatterSeries;
  series->setName(name);
  series->setColor(QColor(colour));
  series->setMarkerSize(size);
  return series;
}

}  // namespace

COracleChartDlg::COracleChartDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Oracle Chart");
  intervals_ = new QChartView(this);
  curve_ = new QChartView(this);
  summary_ = new QLabel(this);
  intervals_->setObjectName("intervalChart");
  curve_->setObjectName("curveChart");
  summary_->setObjectName("chartSummary");
  intervals_->setRenderHint(QPainter::Antialiasing);
  curve_->setRenderHint(QPainter::Antialiasing);
  // A graphics view gets its mouse events at its viewport, so the filter has to sit there and not
  // on the view.
  intervals_->viewport()->installEventFilter(this);
  intervals_->setToolTip("Click an interval to select its row and go to its first frame");
  summary_->setWordWrap(true);
  intervals_->setMinimumHeight(260);
  curve_->setMinimumHeight(240);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(intervals_, 1);
  layout->addWidget(curve_, 1);
  layout->addWidget(summary_);
  resize(780, 760);
}

void COracleChartDlg::Show(const ChartData& data) {
  data_ = data;
  bounds_.clear();
  // Clicks are looked up here and not in data_, so IntervalAt works the same for both kinds of
  // chart; entry k is the k-th interval in the order given.
  for (const ChartInterval& i : data_.intervals) bounds_.emplace_back(i.start, i.end);
  BuildIntervalChart();
  BuildCurveChart();
  QString text;
  if (data_.current) {
    text = QString(
               "Chosen mix: %1 KBytes of video, mean PSNR %2 dB   (LOW only %3 KBytes, "
               "%4 dB; FAST only %5 KBytes, %6 dB)")
               .arg(NumberText(data_.current->kbytes, 3), NumberText(data_.current->psnr, 2),
                    NumberText(data_.lowOnly.kbytes, 3), NumberText(data_.lowOnly.psnr, 2),
                    NumberText(data_.fastOnly.kbytes, 3), NumberText(data_.fastOnly.psnr, 2));
  }
  summary_->setText(text);
}

void COracleChartDlg::BuildIntervalChart() {
  QChart* chart = NewChart("Per interval: mean luma PSNR and video size");
  int last = data_.intervals.empty() ? 1 : data_.intervals.back().end;
  // The starting values are the wrong way round so that real ones pull them in. With no intervals
  // the PSNR axis is asked for 99 to 1, which Axis turns into 99 to 100.
  double lowest = 100, highest = 0, biggest = 0;
  for (const ChartInterval& i : data_.intervals) {
    lowest = std::min({lowest, i.psnr[0], i.psnr[1]});
    highest = std::max({highest, i.psnr[0], i.psnr[1]});
    biggest = std::max({biggest, i.kbytes[0], i.kbytes[1]});
  }
  QValueAxis* x = Axis("Frame", 0, last);
  QValueAxis* psnr = Axis("PSNR (dB)", std::max(0.0, lowest - 1), highest + 1);
  QValueAxis* size = Axis("KBytes", 0, biggest * 1.1);
  chart->addAxis(x, Qt::AlignBottom);
  chart->addAxis(psnr, Qt::AlignLeft);
  chart->addAxis(size, Qt::AlignRight);
  Attach(chart, StepSeries(data_, "LOW PSNR", kLowColour, Psnr, 0), x, psnr);
  Attach(chart, StepSeries(data_, "FAST PSNR", kFastColour, Psnr, 1), x, psnr);
  QLineSeries* lowSize = StepSeries(data_, "LOW KBytes", kLowColour, KBytes, 0);
  QLineSeries* fastSize = StepSeries(data_, "FAST KBytes", kFastColour, KBytes, 1);
  for (QLineSeries* s : {lowSize, fastSize}) {
    QPen pen = s->pen();
    pen.setStyle(Qt::DashLine);
    s->setPen(pen);
    Attach(chart, s, x, size);
  }
  QScatterSeries* chosen = Marker("Chosen", "#2ca02c", 9);
  // The mark sits halfway along its interval; dividing by 2.0 keeps the half, as 10 to 15 gives
  // 12.5. An interval with a negative chosen gets no mark.
  for (const ChartInterval& i : data_.intervals)
    if (i.chosen >= 0) chosen->append((i.start + i.end) / 2.0, i.psnr[i.chosen]);
  Attach(chart, chosen, x, psnr);
  SetCharts(chart, nullptr);
}

void COracleChartDlg::BuildCurveChart() {
  QChart* chart = NewChart("Size and quality of the equal-slope fit");
  double smallest = 1e300, largest = 0, lowest = 100, highest = 0;
  auto extend = [&](const ChartPoint& p) {
    smallest = std::min(smallest, p.kbytes);
    largest = std::max(largest, p.kbytes);
    lowest = std::min(lowest, p.psnr);
    highest = std::max(highest, p.psnr);
  };
  for (const ChartPoint& p : data_.curve) extend(p);
  extend(data_.lowOnly);
  extend(data_.fastOnly);
  if (smallest > largest) smallest = largest = 0;
  // Five percent of the span plus 1 KByte: sizes of 1000 to 3000 give 101, and equal sizes still
  // leave an axis with some width.
  double margin = (largest - smallest) * 0.05 + 1;
  QValueAxis* x = Axis("Video KBytes", std::max(0.0, smallest - margin), largest + margin);
  QValueAxis* y = Axis("Mean PSNR (dB)", lowest - 0.5, highest + 0.5);
  chart->addAxis(x, Qt::AlignBottom);
  chart->addAxis(y, Qt::AlignLeft);
  auto* curve = new QLineSeries;
  curve->setName("Equal-slope fit");
  for (const ChartPoint& p : data_.curve) curve->append(p.kbytes, p.psnr);
  Attach(chart, curve, x, y);
  QScatterSeries* low = Marker("LOW only", kLowColour, 11);
  low->append(data_.lowOnly.kbytes, data_.lowOnly.psnr);
  QScatterSeries* fast = Marker("FAST only", kFastColour, 11);
  fast->append(data_.fastOnly.kbytes, data_.fastOnly.psnr);
  Attach(chart, low, x, y);
  Attach(chart, fast, x, y);
  if (data_.current) {
    QScatterSeries* current = Marker("Current", "#2ca02c", 13);
    current->append(data_.current->kbytes, data_.current->psnr);
    Attach(chart, current, x, y);
  }
  SetCharts(nullptr, chart);
}

void COracleChartDlg::SetCharts(QChart* intervals, QChart* curve) {
  for (auto [view, chart] : {std::pair{intervals_, intervals}, {curve_, curve}}) {
    // A null chart means that this view keeps what it shows, so each builder replaces its own
    // chart alone.
    if (!chart) continue;
    // setChart gives the view the new chart and leaves the old one to the caller. The old pointer
    // therefore has to be read before the call and deleted after it; its series and axes go with
    // it.
    QChart* old = view->chart();
    view->setChart(chart);
    delete old;
  }
}

void COracleChartDlg::ShowLadder(const LadderChartData& data) {
  ladder_ = data;
  bounds_.clear();
  for (const LadderChartInterval& i : ladder_.intervals) bounds_.emplace_back(i.start, i.end);
  BuildLadderIntervalChart();
  BuildLadderCurveChart();
  QString text;
  if (ladder_.current) {
    text = QString("Chosen mix: %1 KBytes of video, PSNR %2 dB")
               .arg(NumberText(ladder_.current->kbytes, 3), NumberText(ladder_.current->psnr, 2));
  }
  summary_->setText(text);
}

// The chosen movie's PSNR and size held over each interval, a marker of the
// chosen movie's colour, and the other movies' PSNR as dots where they are
// below the cap.
void COracleChartDlg::BuildLadderIntervalChart() {
  QChart* chart = NewChart("Per interval: the chosen movie's luma PSNR and video size");
  int last = ladder_.intervals.empty() ? 1 : ladder_.intervals.back().end;
  double lowest = 100, highest = 0, biggest = 0;
  for (const LadderChartInterval& i : ladder_.intervals) {
    for (size_t n = 0; n < i.psnr.size(); ++n) {
      // Values at the cap stay out of the range, since one of them would stretch the axis and
      // flatten the differences below it.
      if (i.psnr[n] < kMaxPsnr) lowest = std::min(lowest, i.psnr[n]);
      if (i.psnr[n] < kMaxPsnr) highest = std::max(highest, i.psnr[n]);
    }
    if (i.chosen >= 0) biggest = std::max(biggest, i.kbytes[size_t(i.chosen)]);
  }
  QValueAxis* x = Axis("Frame", 0, last);
  QValueAxis* psnr = Axis("PSNR (dB)", std::max(0.0, lowest - 1), highest + 1);
  QValueAxis* size = Axis("KBytes", 0, biggest * 1.1);
  chart->addAxis(x, Qt::AlignBottom);
  chart->addAxis(psnr, Qt::AlignLeft);
  chart->addAxis(size, Qt::AlignRight);
  auto* chosenPsnr = new QLineSeries;
  chosenPsnr->setName("PSNR");
  chosenPsnr->setColor(QColor(kChosenColour));
  auto* chosenSize = new QLineSeries;
  chosenSize->setName("KBytes");
  QPen dashed = chosenSize->pen();
  dashed.setColor(QColor(kChosenColour));
  dashed.setStyle(Qt::DashLine);
  chosenSize->setPen(dashed);
  QScatterSeries* others = Marker("Other movies", "#b0b0b0", 6);
  std::vector<QScatterSeries*> markers;
  for (const LadderChartInterval& i : ladder_.intervals) {
    double middle = (i.start + i.end) / 2.0;
    for (size_t n = 0; n < i.psnr.size(); ++n)
      if (int(n) != i.chosen && i.psnr[n] < kMaxPsnr) others->append(middle, i.psnr[n]);
    if (i.chosen < 0) continue;
    auto chosen = size_t(i.chosen);
    // A PSNR above the axis is drawn along its top edge: with an axis ending at 45, a capped value
    // is drawn at 45. The limit is read from the axis because applyNiceNumbers may have raised it.
    chosenPsnr->append(i.start, std::min(i.psnr[chosen], psnr->max()));
    chosenPsnr->append(i.end, std::min(i.psnr[chosen], psnr->max()));
    chosenSize->append(i.start, i.kbytes[chosen]);
    chosenSize->append(i.end, i.kbytes[chosen]);
    // markers is indexed by movie number and grows as needed; if movie 2 comes first, entries 0
    // and 1 stay null. A series is made at a movie's first choice, so a movie that is never chosen
    // gets no legend entry.
    if (markers.size() <= chosen) markers.resize(chosen + 1, nullptr);
    if (!markers[chosen]) {
      markers[chosen] = Marker(QString("Movie %1").arg(i.chosen),
                               kMovieColours[chosen % std::size(kMovieColours)], 11);
    }
    markers[chosen]->append(middle, std::min(i.psnr[chosen], psnr->max()));
  }
  // Attached even when no interval has a choice, because IntervalAt needs a series in the chart to
  // map a click.
  Attach(chart, chosenPsnr, x, psnr);
  Attach(chart, chosenSize, x, size);
  Attach(chart, others, x, psnr);
  for (QScatterSeries* marker : markers)
    if (marker) Attach(chart, marker, x, psnr);
  SetCharts(chart, nullptr);
}

void COracleChartDlg::BuildLadderCurveChart() {
  QChart* chart = NewChart("Size and quality of the ladder");
  double smallest = 1e300, largest = 0, lowest = 100, highest = 0;
  for (const ChartPoint& p : ladder_.curve) {
    smallest = std::min(smallest, p.kbytes);
    largest = std::max(largest, p.kbytes);
    if (p.psnr < kMaxPsnr) lowest = std::min(lowest, p.psnr);
    if (p.psnr < kMaxPsnr) highest = std::max(highest, p.psnr);
  }
  // With an empty curve smallest is still 1e300; both go to 0, and with the margin of 1 the axis
  // is asked for 0 to 1.
  if (smallest > largest) smallest = largest = 0;
  double margin = (largest - smallest) * 0.05 + 1;
  QValueAxis* x = Axis("Video KBytes", std::max(0.0, smallest - margin), largest + margin);
  QValueAxis* y = Axis("PSNR (dB)", lowest - 0.5, highest + 0.5);
  chart->addAxis(x, Qt::AlignBottom);
  chart->addAxis(y, Qt::AlignLeft);
  auto* curve = new QLineSeries;
  curve->setName("Equal-slope order");
  for (const ChartPoint& p : ladder_.curve) curve->append(p.kbytes, p.psnr);
  Attach(chart, curve, x, y);
  if (ladder_.current) {
    QScatterSeries* current = Marker("Current", "#2ca02c", 13);
    current->append(ladder_.current->kbytes, ladder_.current->psnr);
    Attach(chart, current, x, y);
  }
  SetCharts(nullptr, chart);
}

int COracleChartDlg::IntervalAt(const QPoint& viewPoint) const {
  QChart* chart = intervals_->chart();
  if (!chart || chart->series().isEmpty()) return -1;
  QPointF scene = intervals_->mapToScene(viewPoint);
  QPointF inChart = chart->mapFromScene(scene);
  if (!chart->plotArea().contains(inChart)) return -1;
  // Which series is used makes no difference, as they share the frame axis and only x is taken.
  double frame = chart->mapToValue(inChart, chart->series().front()).x();
  // The end is exclusive: where one interval ends at 20 and the next starts there, frame 20
  // belongs to the second. A point between intervals gives -1.
  for (size_t k = 0; k < bounds_.size(); ++k)
    if (frame >= bounds_[k].first && frame < bounds_[k].second) return int(k);
  return -1;
}

bool COracleChartDlg::eventFilter(QObject* watched, QEvent* event) {
  if (watched == intervals_->viewport() && event->type() == QEvent::MouseButtonPress) {
    auto* press = static_cast<QMouseEvent*>(event);
    int k = IntervalAt(press->position().toPoint());
    if (k >= 0 && onIntervalClicked) onIntervalClicked(bounds_[size_t(k)].first);
    // A press on an interval is used up here, with or without a handler set; one elsewhere still
    // reaches the view.
    return k >= 0;
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace zembrel::ui
