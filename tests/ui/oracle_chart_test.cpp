// The oracle options' metric, fit and target controls, and the chart of the
// decision: shown after a run and after loading a project, clicked as a user
// clicks it.

#include "ui/oracle_chart.h"

#include <gtest/gtest.h>

#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTableView>
#include <QTest>
#include <QXYSeries>

#include "support/test_support.h"
#include "ui/oracle_options_dialog.h"
#include "ui/ui_test_support.h"

namespace zembrel::ui {
namespace {

struct Movies {
  std::string original, low, fast;
};

// 60 frames, key frames every 12 in LOW (coarse) and every 6 in FAST (fine).
const Movies& TheMovies() {
  // The folder and the movies are made once and shared by the tests, so files written beside the
  // movies outlast a single test.
  static zembrel::test::TempDir folder;
  static const Movies movies = [] {
    Movies m{folder.File("original.avi"), folder.File("low.avi"), folder.File("fast.avi")};
    zembrel::test::Ffmpeg(
        "-f lavfi -i testsrc2=size=64x48:rate=25 -frames:v 60 -c:v rawvideo -pix_fmt bgr24 " +
        zembrel::test::Quote(m.original));
    // Both movies are encoded from the same original, so their frames match one to one and can be
    // measured against it.
    zembrel::test::Ffmpeg("-i " + zembrel::test::Quote(m.original) +
                          " -c:v msmpeg4 -vtag DIV3 -g 12 -q:v 14 " + zembrel::test::Quote(m.low));
    zembrel::test::Ffmpeg("-i " + zembrel::test::Quote(m.original) +
                          " -c:v msmpeg4 -vtag DIV3 -g 6 -q:v 3 " + zembrel::test::Quote(m.fast));
    return m;
  }();
  return movies;
}

// A missing child is reported, but the null still goes back to the caller, because EXPECT does not
// stop the test.
template <class Widget>
Widget* Child(QWidget* parent, const char* name) {
  auto* child = parent->findChild<Widget*>(name);
  EXPECT_NE(child, nullptr) << name;
  return child;
}

class OracleChartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::Application();
    window_ = std::make_unique<CMainDlg>();
    window_->SelectMovie(true, TheMovies().low);
    window_->SelectMovie(false, TheMovies().fast);
    COracleOptionsDlg& options = window_->OracleOptions();
    options.originalFile = TheMovies().original;
    // The name the window gives the oracle file of these movies.
    options.oracleFile = OracleFile();
    // An earlier test may have left its oracle and metrics files beside the shared movies. Both
    // are removed so that each test starts without old results; it does not matter if they do not
    // exist.
    std::remove(OracleFile().c_str());
    std::remove((OracleFile() + ".metrics").c_str());
  }

  // Cuts the name at its last dot: low.avi gives low_oracle.dat.
  static std::string OracleFile() {
    const std::string& low = TheMovies().low;
    return low.substr(0, low.rfind('.')) + "_oracle.dat";
  }

  // Opens the options with the window's own button, lets the caller change the controls, presses
  // start and waits for the job. The script must exist before the click, because the dialog is
  // handled inside it. A failed assertion here leaves only this helper.
  void RunOracle(const std::function<void(COracleOptionsDlg*)>& choose) {
    test::ModalScript script;
    script.On<COracleOptionsDlg>([choose](COracleOptionsDlg* dialog) {
      choose(dialog);
      Child<QPushButton>(dialog, "start")->click();
    });
    Child<QPushButton>(window_.get(), "autoCreate")->click();
    ASSERT_TRUE(script.Finished());
    ASSERT_TRUE(test::WaitUntilIdle(*window_));
    ASSERT_TRUE(script.unexpected.empty()) << script.unexpected.front();
  }

  // Where a user clicks to hit the middle of interval k on the upper chart.
  QPoint IntervalPoint(size_t k) {
    // Chart values become chart coordinates, then scene coordinates, then pixels of the view.
    // Interval 3 runs from 36 to 48, so the click lands at frame 42, at the height of LOW's PSNR.
    // The result depends on the present layout, so it is worked out right before the click.
    COracleChartDlg& chart = window_->OracleChart();
    auto* view = Child<QChartView>(&chart, "intervalChart");
    const ChartInterval& interval = chart.Data().intervals[k];
    QChart* c = view->chart();
    QPointF at = c->mapToPosition(QPointF((interval.start + interval.end) / 2.0, interval.psnr[0]),
                                  c->series().front());
    return view->mapFromScene(c->mapToScene(at));
  }

  zembrel::test::TempDir folder_;
  std::unique_ptr<CMainDlg> window_;
};

TEST_F(OracleChartTest, NewControlsStartAtTheOraclesOwnRulesAndSetTheChoices) {
  test::RunAsMain(*window_, [&] {
    test::ModalScript script;
    script.On<COracleOptionsDlg>([](COracleOptionsDlg* dialog) {
      auto* metric = Child<QComboBox>(dialog, "metric");
      auto* fit = Child<QComboBox>(dialog, "fit");
      auto* target = Child<QCheckBox>(dialog, "targetQuality");
      EXPECT_EQ(metric->currentText(), "Sum of absolute differences");
      EXPECT_EQ(fit->currentIndex(), 0);
      EXPECT_FALSE(target->isChecked());
      EXPECT_FALSE(Child<QLineEdit>(dialog, "targetPsnr")->isEnabled());
      EXPECT_FALSE(Child<QCheckBox>(dialog, "minimumQuality")->isEnabled());
      // The oracle's own controls are where they were, above.
      EXPECT_EQ(Child<QLineEdit>(dialog, "oracleValue")->text(), "5.00");

      metric->setFocus();
      // One step down from the first entry chooses PSNR, and a key press makes the combo box
      // report it as a user's choice.
      QTest::keyClick(metric, Qt::Key_Down);  // PSNR, as the keyboard chooses it
      // setCurrentIndex does not emit activated, which Qt keeps for choices made by the user, so
      // the test emits it.
      fit->setCurrentIndex(1);
      emit fit->activated(1);
      target->click();
      EXPECT_TRUE(Child<QLineEdit>(dialog, "targetPsnr")->isEnabled());
      Child<QLineEdit>(dialog, "targetPsnr")->setText("38.5");
      // Cancel starts no run, but the choices made so far remain in the options, as the checks
      // after the click show.
      Child<QPushButton>(dialog, "cancel")->click();
    });
    Child<QPushButton>(window_.get(), "autoCreate")->click();
    ASSERT_TRUE(script.Finished());
    const OracleChoices& choices = window_->OracleOptions().choices;
    EXPECT_EQ(choices.metric, OracleMetric::kPsnr);
    EXPECT_EQ(choices.fit, OracleFit::kEqualSlope);
    EXPECT_TRUE(choices.target.on);
    EXPECT_EQ(choices.target.meanPsnr, 0);  // only "Start" reads the number
    EXPECT_FALSE(window_->IsBusy());

    // A reset goes back to rules that need no metrics, dropping the metric, fit and target chosen
    // above.
    window_->OnReset();
    EXPECT_FALSE(window_->OracleOptions().choices.NeedsMetrics());
  });
}

TEST_F(OracleChartTest, AfterARunTheChartShowsTheDecisionAndAClickGoesToTheInterval) {
  test::RunAsMain(*window_, [&] {
    RunOracle([](COracleOptionsDlg* dialog) {
      // Index 1 is PSNR. The signal has to be emitted by hand because the index is set from code.
      Child<QComboBox>(dialog, "metric")->setCurrentIndex(1);
      emit Child<QComboBox>(dialog, "metric")->activated(1);
    });
    COracleChartDlg& chart = window_->OracleChart();
    ASSERT_TRUE(chart.isVisible());
    // The chart belongs to the window without being modal, so the main window stays usable beside
    // it.
    EXPECT_EQ(chart.parentWidget(), window_.get());
    EXPECT_FALSE(chart.isModal());
    const ChartData& data = chart.Data();
    // Key frames come every 12 in LOW and every 6 in FAST, so they share 0, 12, 24, 36 and 48:
    // five intervals over 60 frames.
    ASSERT_EQ(data.intervals.size(), 5u);  // the key frames both movies share
    for (const ChartInterval& i : data.intervals) {
      // A negative value would mean an interval without a decision.
      EXPECT_GE(i.chosen, 0);
      EXPECT_GT(i.psnr[1], i.psnr[0]);  // FAST is the fine one
      EXPECT_EQ(i.start % 12, 0);
    }
    ASSERT_TRUE(data.current.has_value());
    EXPECT_GT(data.curve.size(), 1u);
    // The curve has to begin at the smaller of the two single-movie sizes; the tolerance covers
    // rounding.
    EXPECT_NEAR(data.curve.front().kbytes, std::min(data.lowOnly.kbytes, data.fastOnly.kbytes),
                1e-9);
    EXPECT_NE(Child<QLabel>(&chart, "chartSummary")->text().toStdString().find("Chosen mix"),
              std::string::npos);

    auto* view = Child<QChartView>(&chart, "intervalChart");
    // The click goes to the viewport, the widget in which a graphics view receives its mouse
    // events.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, IntervalPoint(3));
    // Interval 3 starts at 3 * 12 = 36, and the window goes to that start, not to the clicked
    // middle at 42.
    EXPECT_EQ(window_->CurrentFrame(), 36);
    auto* table = Child<QTableView>(window_.get(), "encodingList");
    ASSERT_FALSE(table->selectionModel()->selectedRows().isEmpty());
    int row = table->selectionModel()->selectedRows().first().row();
    // The selected row is checked by its range, start <= 36 < end, not by its number, so it need
    // not match the interval one to one.
    EXPECT_LE(ParseFrameText(window_->List().Cell(row, kColumnStartFrame)), 36);
    EXPECT_GT(ParseFrameText(window_->List().Cell(row, kColumnEndFrame)), 36);
  });
}

TEST_F(OracleChartTest, AProjectKeepsTheChoicesAndItsMetricsFileShowsTheChart) {
  test::RunAsMain(*window_, [&] {
    RunOracle([](COracleOptionsDlg* dialog) {
      // Index 2 is SSIM, which differs from the default that the reset restores, so finding it
      // after the load proves that the project carried it.
      Child<QComboBox>(dialog, "metric")->setCurrentIndex(2);
      emit Child<QComboBox>(dialog, "metric")->activated(2);
    });
    std::string project = folder_.File("project.ini");
    ASSERT_TRUE(window_->SaveProjectTo(project));
    // Hidden before the load, so that a visible chart afterwards can only come from loading the
    // project.
    window_->OracleChart().hide();
    window_->OnReset();
    EXPECT_EQ(window_->OracleOptions().choices.metric, OracleMetric::kSad);

    window_->LoadProjectFrom(project);
    EXPECT_EQ(window_->OracleOptions().choices.metric, OracleMetric::kSsim);
    ASSERT_TRUE(window_->OracleChart().isVisible());
    // The same five intervals as after a run must be there again, although the test starts no
    // second run.
    EXPECT_EQ(window_->OracleChart().Data().intervals.size(), 5u);
    EXPECT_TRUE(window_->OracleChart().Data().current.has_value());
  });
}

}  // namespace
}  // namespace zembrel::ui
