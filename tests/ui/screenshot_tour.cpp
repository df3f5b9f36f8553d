// Walks through the window as a user sees it and saves what the screen shows:
// the main window at three sizes, an open popup and each dialog, and, given a
// ladder project, the window with it loaded, a row's right-click menu, its
// oracle chart, and Full Creation of a ladder of the same clip. Run under an X server with a window
// manager (scripts/screenshots.sh sets one up).
//
//   screenshot_tour OUT_DIR PROJECT.ini [LANGUAGE.ini [LADDER.ini]]

#include <QApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTableView>
#include <QTimer>
#include <cmath>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "ui/avi_popup.h"
#include "ui/avi_screen.h"
#include "ui/full_creation_dialog.h"
#include "ui/main_window.h"
#include "ui/merge_dialog.h"
#include "ui/oracle_chart.h"
#include "ui/window_placement.h"

namespace {

using zembrel::ui::CMainDlg;

struct Step {
  int delay;  // milliseconds after the step before
  std::function<void()> act;
  std::function<bool()> ready;  // none: always; otherwise the step waits, polled at `delay`
};

class Tour {
 public:
  Tour(CMainDlg& window, QString folder) : window_(window), folder_(std::move(folder)) {}

  void Add(int delay, std::function<void()> act, std::function<bool()> ready = nullptr) {
    steps_.push_back({delay, std::move(act), std::move(ready)});
  }

  // The next step is scheduled before a step runs: a step that opens a modal
  // dialog does not return until the dialog closes, and the steps go on inside.
  void Run() {
    if (next_ >= steps_.size()) return;
    const Step& step = steps_[next_++];
    QTimer::singleShot(step.delay, &window_, [this, &step] {
      if (step.ready && !step.ready()) --next_;
      Run();
      if (!step.ready || step.ready()) step.act();
    });
  }

  // What the screen shows of the main window and of `also`, frames included.
  void Shoot(const QString& name, QWidget* also = nullptr) {
    QRect area = window_.frameGeometry();
    if (also) area = area.united(also->frameGeometry());
    area.adjust(-8, -8, 8, 8);
    QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0);
    QPixmap shot = screen.copy(area.intersected(screen.rect()));
    QString path = folder_ + "/" + name + ".png";
    if (!shot.save(path))
      std::fprintf(stderr, "screenshot_tour: cannot write %s\n", qPrintable(path));
  }

  CMainDlg& window_;

 private:
  QString folder_;
  std::vector<Step> steps_;
  size_t next_ = 0;
};

QWidget* ActiveDialog() { return QApplication::activeModalWidget(); }

void CloseActiveDialog() {
  if (auto* dialog = qobject_cast<QDialog*>(ActiveDialog())) dialog->reject();
}

// A decision over 40 intervals of 25 frames as a measuring run leaves it: FAST
// about 2.5 times the bytes and 1 to 4 dB better, more where the motion is.
zembrel::ChartData SampleDecision() {
  std::vector<zembrel::MetricsRecord> records;
  std::vector<int> chosen;
  for (int k = 0; k < 40; ++k) {
    double motion = 0.5 + 0.5 * std::sin(k * 0.45);
    zembrel::MetricsRecord r;
    r.start = 25 * k;
    r.end = r.start + 25;
    r.lowBytes = int(60000 + 90000 * motion);
    r.fastBytes = int64_t(double(r.lowBytes) * (2.2 + 0.6 * motion));
    r.metrics.frames = 25;
    double low = 38.5 - 6.0 * motion;
    double fast = low + 1.0 + 3.0 * motion;
    r.metrics.low.psnrSum = 25 * low;
    r.metrics.low.psnrMin = low - 1.5;
    r.metrics.fast.psnrSum = 25 * fast;
    r.metrics.fast.psnrMin = fast - 1.0;
    r.metrics.low.ssimSum = 25 * (0.90 + 0.002 * low);
    r.metrics.fast.ssimSum = 25 * (0.90 + 0.002 * fast);
    records.push_back(r);
    chosen.push_back(motion > 0.6 ? 1 : 0);
  }
  return zembrel::MakeChartData(records, chosen);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  if (argc < 3 || argc > 5) {
    std::fprintf(stderr,
                 "usage: screenshot_tour OUT_DIR PROJECT.ini [LANGUAGE.ini [LADDER.ini]]\n");
    return 2;
  }
  QString folder = QString::fromLocal8Bit(argv[1]);
  std::string project = argv[2];
  std::string ladder = argc == 5 ? argv[4] : "";
  QDir().mkpath(folder);

  CMainDlg window;
  Tour tour(window, folder);
  QSize start;
  const int settle = 700;
  auto click = [&window](const char* name) { window.findChild<QPushButton*>(name)->click(); };

  tour.Add(settle, [&] {
    window.move(40, 40);
    start = window.size();
    window.LoadProjectFrom(project);
  });
  tour.Add(settle, [&] { click("nextKey"); });
  tour.Add(settle, [&] { tour.Shoot("main-start"); });
  tour.Add(0, [&] { window.resize(start + QSize(260, 140)); });
  tour.Add(settle, [&] { tour.Shoot("main-wider"); });
  tour.Add(0, [&] { window.resize(start + QSize(620, 380)); });
  tour.Add(settle, [&] { tour.Shoot("main-large"); });
  tour.Add(0, [&] { window.resize(start); });
  tour.Add(settle,
           [&] { emit window.findChild<zembrel::ui::CAVIScreen*>("lowScreen")->clicked(); });
  tour.Add(settle, [&] { tour.Shoot("popup-low", &window.Popup(true)); });
  tour.Add(0, [&] { window.Popup(true).close(); });
  for (auto [button, name] :
       {std::pair{"about", "dialog-about"}, std::pair{"autoCreate", "dialog-oracle-options"},
        std::pair{"fullCreation", "dialog-full-creation"},
        std::pair{"mergeAvis", "dialog-merge"}}) {
    tour.Add(settle, [&click, button = button] { click(button); });
    tour.Add(settle, [&tour] {
      if (auto* merge = qobject_cast<zembrel::ui::CMergeDlg*>(ActiveDialog())) {
        merge->AddFiles(
            {tour.window_.LowMovie().GetFileName(), tour.window_.FastMovie().GetFileName()});
        merge->SelectRow(1);
      }
    });
    tour.Add(settle, [&tour, name = name] { tour.Shoot(name, ActiveDialog()); });
    tour.Add(0, [] { CloseActiveDialog(); });
  }
  // The Full Creation dialog given a file that is no movie: why its steps stay closed.
  tour.Add(settle, [&click] { click("fullCreation"); });
  tour.Add(settle, [&tour] {
    if (auto* full = qobject_cast<zembrel::ui::CFullCreationDlg*>(ActiveDialog())) {
      std::string notes = tour.window_.LowMovie().GetFileName() + ".notes.txt";
      std::ofstream(notes) << "not a movie\n";
      full->SetInput(notes);
    }
  });
  tour.Add(settle, [&tour] { tour.Shoot("dialog-full-creation-refused", ActiveDialog()); });
  tour.Add(0, [] { CloseActiveDialog(); });
  zembrel::ui::COracleChartDlg chart(&window);
  tour.Add(settle, [&] {
    chart.Show(SampleDecision());
    zembrel::ui::PlaceBesideOwner(chart, window);
    chart.show();
  });
  tour.Add(settle, [&] { tour.Shoot("dialog-oracle-chart", &chart); });
  tour.Add(0, [&] { chart.close(); });
  if (!ladder.empty()) {
    tour.Add(settle, [&] { window.LoadProjectFrom(ladder); });
    tour.Add(settle, [&] { click("nextKey"); });
    tour.Add(settle, [&] { tour.Shoot("main-ladder"); });
    tour.Add(0, [&] {
      auto* table = window.findChild<QTableView*>("encodingList");
      emit table->customContextMenuRequested(
          table->visualRect(table->model()->index(1, 0)).center());
    });
    tour.Add(settle, [&] { tour.Shoot("main-ladder-menu", QApplication::activePopupWidget()); });
    tour.Add(0, [] {
      if (QWidget* menu = QApplication::activePopupWidget()) menu->close();
    });
    tour.Add(settle, [&] { tour.Shoot("dialog-oracle-chart-ladder", &window.OracleChart()); });
    tour.Add(0, [&] { window.OracleChart().hide(); });
    // Full Creation of a ladder from the clip the ladder project was made of,
    // with quantizers of its own, then the project it makes, loaded.
    tour.Add(settle, [&click] { click("fullCreation"); });
    tour.Add(settle, [&ladder] {
      if (auto* full = qobject_cast<zembrel::ui::CFullCreationDlg*>(ActiveDialog())) {
        full->SetInput(
            QFileInfo(QString::fromStdString(ladder)).dir().filePath("clip.avi").toStdString());
        full->findChild<QRadioButton*>("ladderChoice")->click();
        full->findChild<QLineEdit*>("ladderQuantizers")->setText("3,6,10");
        full->findChild<QDoubleSpinBox*>("ladderKeySeconds")->setValue(2);
      }
    });
    tour.Add(settle, [&tour] { tour.Shoot("dialog-full-creation-ladder", ActiveDialog()); });
    tour.Add(0, [] {
      if (QWidget* full = ActiveDialog()) full->findChild<QPushButton*>("startCreation")->click();
    });
    tour.Add(200,
             [&] { tour.Shoot("main-ladder-creating", window.findChild<QWidget*>("waitDialog")); });
    tour.Add(
        100, [] {}, [&window] { return !window.IsBusy(); });
    tour.Add(settle, [&] { tour.Shoot("main-ladder-created", &window.OracleChart()); });
    tour.Add(0, [&] { window.OracleChart().hide(); });
  }
  // The texts of a language file longer than the template's, at the start-up size.
  if (argc > 3) {
    tour.Add(0, [&] { window.LoadLanguageFile(argv[3]); });
    tour.Add(settle, [&] { tour.Shoot("main-start-language"); });
  }
  tour.Add(settle, [&] { window.done(0); });
  tour.Run();
  window.exec();
  return 0;
}
