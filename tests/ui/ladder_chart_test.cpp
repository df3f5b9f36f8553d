// The oracle chart of a ladder project, run as the user runs it: the CLI
// measures three rungs and saves the choice as a project, the window loads
// it and shows per interval the movie its row names and the ladder's curve;
// a click on an interval selects its row. Without a usable metrics file
// there is no chart and no message box.

#include <gtest/gtest.h>

#include <QChart>
#include <QChartView>
#include <QLabel>
#include <QTableView>
#include <QTest>
#include <QXYSeries>
#include <cstdio>

#include "jobs/encoding_list.h"
#include "oracle/ladder_chart_data.h"
#include "support/cli_support.h"
#include "support/test_support.h"
#include "ui/main_window.h"
#include "ui/oracle_chart.h"
#include "ui/ui_test_support.h"

namespace zembrel::ui {
namespace {

using zembrel::test::Quote;

// A 96x64 testsrc of 48 frames and its rungs at quantisers 2, 8 and 31, key
// frames every 12 frames: four intervals.
class LadderChartTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = new zembrel::test::TempDir;
    original = new std::string(dir->File("movie.avi"));
    zembrel::test::Ffmpeg("-f lavfi -i testsrc=size=96x64:rate=25 -frames:v 48 -c:v rawvideo " +
                          std::string("-pix_fmt bgr24 ") + Quote(*original));
    for (int q : {2, 8, 31})
      zembrel::test::EncodeDiv3(*original, dir->File("movie_q" + std::to_string(q) + ".avi"), q);
  }
  static void TearDownTestSuite() {
    delete original;
    delete dir;
  }
  void SetUp() override { test::Application(); }

  static std::string Metrics() { return dir->File("movie_q2_ladder.metrics"); }

  // The CLI's choice for `psnr` dB, saved as a project.
  std::string Measured(double psnr) {
    std::string project = folder.File("ladder.ini");
    zembrel::test::CliResult r =
        zembrel::test::RunCli("--quiet oracle --ladder-of " + Quote(*original) + " --target-psnr " +
                              std::to_string(psnr) + " --save-project " + Quote(project));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return project;
  }

  // Where a user clicks to hit the middle of interval k on the upper chart.
  static QPoint IntervalPoint(COracleChartDlg& chart, size_t k) {
    auto* view = chart.findChild<QChartView*>("intervalChart");
    const LadderChartInterval& interval = chart.LadderData().intervals[k];
    QChart* c = view->chart();
    QPointF at = c->mapToPosition(
        QPointF((interval.start + interval.end) / 2.0, interval.psnr[size_t(interval.chosen)]),
        c->series().front());
    return view->mapFromScene(c->mapToScene(at));
  }

  inline static zembrel::test::TempDir* dir = nullptr;
  inline static std::string* original = nullptr;
  zembrel::test::TempDir folder;
};

QXYSeries* Series(QChartView* view, const QString& name) {
  for (QAbstractSeries* s : view->chart()->series())
    if (s->name() == name) return qobject_cast<QXYSeries*>(s);
  return nullptr;
}

TEST_F(LadderChartTest, TheChartShowsTheRowsMoviesAndTheCurveAndAClickSelectsTheRow) {
  std::string project = Measured(40);
  CMainDlg window;
  test::RunAsMain(window, [&] {
    test::ModalScript script;
    window.LoadProjectFrom(project);
    ASSERT_TRUE(window.HasLadder());
    COracleChartDlg& chart = window.OracleChart();
    ASSERT_TRUE(chart.isVisible());
    const LadderChartData& data = chart.LadderData();
    ASSERT_EQ(data.intervals.size(), 4u);
    std::vector<int> rowMovies;
    for (const LadderChartInterval& i : data.intervals) {
      ASSERT_EQ(i.psnr.size(), 3u);
      EXPECT_EQ(i.start % 12, 0);
      // The finer rung is larger and better.
      EXPECT_GT(i.kbytes[0], i.kbytes[2]);
      EXPECT_GT(i.psnr[0], i.psnr[2]);
      int row = -1;
      for (int r = 0; r < window.List().RowCount(); ++r)
        if (window.List().Values(r).start <= i.start && i.start < window.List().Values(r).end)
          row = r;
      ASSERT_GE(row, 0);
      EXPECT_EQ(i.chosen, window.List().Values(row).movie) << i.start;
      rowMovies.push_back(i.chosen);
    }
    // Each interval's marker in its movie's series, at the chosen PSNR.
    auto* view = chart.findChild<QChartView*>("intervalChart");
    for (size_t k = 0; k < data.intervals.size(); ++k) {
      const LadderChartInterval& i = data.intervals[k];
      QXYSeries* marker = Series(view, QString("Movie %1").arg(i.chosen));
      ASSERT_NE(marker, nullptr);
      EXPECT_TRUE(
          marker->points().contains(QPointF((i.start + i.end) / 2.0, i.psnr[size_t(i.chosen)])));
    }
    ASSERT_NE(Series(view, "Other movies"), nullptr);
    EXPECT_EQ(Series(view, "Other movies")->count(), 8);
    ASSERT_GT(data.curve.size(), 1u);
    EXPECT_LT(data.curve.front().kbytes, data.curve.back().kbytes);
    ASSERT_TRUE(data.current.has_value());
    EXPECT_GE(data.current->psnr, 40);
    auto* curve = chart.findChild<QChartView*>("curveChart");
    ASSERT_NE(Series(curve, "Current"), nullptr);
    EXPECT_EQ(Series(curve, "Equal-slope order")->count(), int(data.curve.size()));
    EXPECT_NE(chart.findChild<QLabel*>("chartSummary")->text().toStdString().find("Chosen mix"),
              std::string::npos);

    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, IntervalPoint(chart, 2));
    EXPECT_EQ(window.CurrentFrame(), 24);
    auto* table = window.findChild<QTableView*>("encodingList");
    ASSERT_FALSE(table->selectionModel()->selectedRows().isEmpty());
    RowValues row = window.List().Values(table->selectionModel()->selectedRows().first().row());
    EXPECT_LE(row.start, 24);
    EXPECT_GT(row.end, 24);
    EXPECT_TRUE(script.unexpected.empty()) << script.unexpected.front();
  });
}

// Missing: no chart, nothing said; damaged: no chart, the status line says
// why; neither a message box.
TEST_F(LadderChartTest, WithoutAUsableMetricsFileThereIsNoChart) {
  std::string project = Measured(35);
  std::vector<uint8_t> kept = zembrel::test::ReadFileBytes(Metrics());
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;  // empty: no file
    const char* status;          // what the status line says of it
  };
  std::vector<uint8_t> damaged = kept;
  damaged[damaged.size() / 2] ^= 0x5a;
  const Case cases[] = {{"missing", {}, nullptr}, {"damaged", damaged, " is damaged."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(Metrics().c_str());
    if (!c.bytes.empty()) zembrel::test::WriteFileBytes(Metrics(), c.bytes);
    CMainDlg window;
    test::RunAsMain(window, [&] {
      test::ModalScript script;
      window.LoadProjectFrom(project);
      test::Pump(20);
      ASSERT_TRUE(window.HasLadder());
      EXPECT_FALSE(window.OracleChart().isVisible());
      std::string status = window.findChild<QLabel*>("status")->text().toStdString();
      if (c.status) {
        EXPECT_NE(status.find(c.status), std::string::npos) << status;
      } else {
        EXPECT_EQ(status.find("metrics file"), std::string::npos) << status;
      }
      EXPECT_TRUE(script.unexpected.empty()) << script.unexpected.front();
    });
  }
  zembrel::test::WriteFileBytes(Metrics(), kept);
}

}  // namespace
}  // namespace zembrel::ui
