// "Auto Create Encoding List": the oracle options dialog and the oracle run
// that fills the encoding list.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTableView>
#include <filesystem>

#include "support/test_support.h"
#include "ui/oracle_options_dialog.h"
#include "ui/ui_test_support.h"

namespace zembrel::ui {
namespace {

// Both constants repeat figures that Movies() spells out as text in its ffmpeg commands,
// "-frames:v 50" and "-g 10". Nothing ties them together, so a change to one side needs the same
// change on the other, or ExpectRowsCoverTheMovie() checks against the wrong boundaries.
constexpr int kFrames = 50;
constexpr int kKeyInterval = 10;

struct OracleMovies {
  std::string original;
  std::string low;
  std::string fast;
};

// An uncompressed original and two DivX ;-) 3 encodings of it, key frames
// every ten frames.
const OracleMovies& Movies() {
  static zembrel::test::TempDir folder;
  // The lambda runs on the first call only, so the encoding is paid for once per process and every
  // test reads the same three files. `folder` is declared first because the lambda takes its paths
  // from it.
  static const OracleMovies movies = [] {
    OracleMovies m{folder.File("original.avi"), folder.File("low.avi"), folder.File("fast.avi")};
    zembrel::test::Ffmpeg(
        "-f lavfi -i testsrc2=size=64x48:rate=25 -f lavfi -i sine=frequency=440:sample_rate=22050"
        " -frames:v 50 -t 2 -c:v rawvideo -pix_fmt bgr24 -c:a pcm_s16le " +
        zembrel::test::Quote(m.original));
    // A higher -q:v means coarser quantisation, so 12 gives the smaller, poorer "low" file and 3
    // the "fast" one. The sound is copied unchanged, and both encodings use the same key frame
    // setting.
    for (auto [path, quantiser] : {std::pair{m.low, 12}, std::pair{m.fast, 3}}) {
      zembrel::test::Ffmpeg("-i " + zembrel::test::Quote(m.original) +
                            " -c:v msmpeg4 -vtag DIV3 -g 10 -q:v " + std::to_string(quantiser) +
                            " -c:a copy " + zembrel::test::Quote(path));
    }
    return m;
  }();
  return movies;
}

class AutoCreateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::Application();
    // The application object has to exist before any widget is built, hence the call above. Each
    // test gets its own window with both movies already selected.
    window_ = std::make_unique<CMainDlg>();
    window_->SelectMovie(true, Movies().low);
    window_->SelectMovie(false, Movies().fast);
    // A fatal failure in SetUp() makes gtest skip the test body, so no test presses buttons on a
    // window without its movies.
    ASSERT_TRUE(window_->FastMovie().IsOpen());
  }

  template <class Widget>
  static Widget* Child(QWidget* parent, const char* name) {
    auto* child = parent->findChild<Widget*>(name);
    // EXPECT rather than ASSERT, because ASSERT_* can only be used in functions that return void.
    // The object name in the message tells which lookup failed.
    EXPECT_NE(child, nullptr) << name;
    return child;
  }
  QPushButton* Button(const char* name) { return Child<QPushButton>(window_.get(), name); }

  // Chooses the two files with the "Brows" buttons and presses "Start".
  void ScriptStart(test::ModalScript& script, const std::string& oracleFile) {
    // Call this before the click that opens the dialog: the click does not return until the dialog
    // has ended, so the answers have to be waiting by then. The two file choices below are queued
    // in the order in which this handler presses the browse buttons, the original first and the
    // oracle file second.
    script.On<COracleOptionsDlg>([](COracleOptionsDlg* dialog) {
      Child<QPushButton>(dialog, "browseOriginal")->click();
      Child<QPushButton>(dialog, "browseOracle")->click();
      Child<QPushButton>(dialog, "start")->click();
    });
    script.ChooseFile(Movies().original);
    script.ChooseFile(oracleFile);
  }

  // The rows run from key frame to key frame without a gap over the movie.
  void ExpectRowsCoverTheMovie() {
    const EncodingList& rows = window_->List();
    // A fatal check leaves only this helper, not the test that called it.
    ASSERT_GT(rows.RowCount(), 0);
    // Holds the end of the previous row. A row's end frame is also the next row's start, so rows
    // 0-10, 10-30 and 30-50 pass, while 0-10 followed by 11-30 fails. After the last row it must
    // have reached kFrames.
    long expectedStart = 0;
    for (int i = 0; i < rows.RowCount(); ++i) {
      long start = ParseFrameText(rows.Cell(i, kColumnStartFrame));
      long end = ParseFrameText(rows.Cell(i, kColumnEndFrame));
      EXPECT_EQ(start, expectedStart) << "row " << i;
      EXPECT_GT(end, start) << "row " << i;
      // With 50 frames and an interval of 10 the last frame is itself a multiple; the second
      // alternative starts to matter when kFrames is not one.
      EXPECT_TRUE(end % kKeyInterval == 0 || end == kFrames) << "row " << i << " ends at " << end;
      // Which encoding wins a row is left open; only the two known names are accepted.
      std::string encoding = rows.Cell(i, kColumnEncoding);
      EXPECT_TRUE(encoding == "Low Encoding" || encoding == "Fast Encoding") << encoding;
      expectedStart = end;
    }
    EXPECT_EQ(expectedStart, kFrames);
  }

  std::unique_ptr<CMainDlg> window_;
};

TEST_F(AutoCreateTest, DialogShowsItsValuesAndKeepsChangesWhenCancelled) {
  test::RunAsMain(*window_, [&] {
    test::ModalScript script;
    script.On<COracleOptionsDlg>([](COracleOptionsDlg* dialog) {
      auto* value = Child<QLineEdit>(dialog, "oracleValue");
      auto* slider = Child<QSlider>(dialog, "oracleSlider");
      auto* maxSize = Child<QLineEdit>(dialog, "maxSize");
      // A fresh window shows these defaults. The edit has two decimals while the slider holds
      // whole numbers, so 5.00 stands beside 5.
      EXPECT_EQ(value->text(), "5.00");
      EXPECT_EQ(slider->value(), 5);
      EXPECT_EQ(Child<QLineEdit>(dialog, "comparisonValue")->text(), "1.00");
      EXPECT_EQ(Child<QLineEdit>(dialog, "originalFile")->text(), "");
      EXPECT_EQ(Child<QLineEdit>(dialog, "oracleFile")->text(), "");
      EXPECT_FALSE(Child<QCheckBox>(dialog, "sizeLimit")->isChecked());
      EXPECT_FALSE(maxSize->isEnabled());
      EXPECT_EQ(maxSize->text(), "0");

      // With the old text selected, the insert replaces it instead of being added to "5.00". The
      // slider then takes 12, not 13: the fraction is cut off, not rounded, while oracleValue
      // keeps the full 12.75.
      value->selectAll();
      value->insert("12.75");  // as typed: the slider follows the text
      EXPECT_EQ(slider->value(), 12);
      EXPECT_FLOAT_EQ(dialog->oracleValue, 12.75f);
      // Setting the slider down and up again makes Qt emit its pressed and released signals, as a
      // drag with the mouse does. The negative value also shows that the range extends below zero.
      slider->setSliderDown(true);
      slider->setValue(-37);
      slider->setSliderDown(false);  // released: the text follows the slider
      EXPECT_EQ(value->text(), "-37.00");

      Child<QCheckBox>(dialog, "sizeLimit")->click();
      EXPECT_TRUE(maxSize->isEnabled());
      maxSize->setText("500");
      Child<QPushButton>(dialog, "cancel")->click();
    });
    Button("autoCreate")->click();
    EXPECT_TRUE(script.Finished());
    EXPECT_FALSE(window_->IsBusy());

    // The window keeps one set of options between openings, so what the controls wrote before
    // "cancel" can be read here and is shown again by the second opening below.
    COracleOptionsDlg& options = window_->OracleOptions();
    EXPECT_FLOAT_EQ(options.oracleValue, -37.0f);
    EXPECT_TRUE(options.useMaxSize);
    EXPECT_EQ(options.maxSizeKBytes, 0.0);  // only "Start" reads the size

    script.On<COracleOptionsDlg>([](COracleOptionsDlg* dialog) {
      EXPECT_EQ(Child<QLineEdit>(dialog, "oracleValue")->text(), "-37.00");
      EXPECT_TRUE(Child<QCheckBox>(dialog, "sizeLimit")->isChecked());
      EXPECT_TRUE(Child<QLineEdit>(dialog, "maxSize")->isEnabled());
      dialog->reject();
    });
    Button("autoCreate")->click();
    EXPECT_TRUE(script.Finished());
    // Neither way of leaving the dialog, the button or reject(), may start a run, so the list is
    // still empty.
    EXPECT_EQ(window_->List().RowCount(), 0);
    EXPECT_TRUE(script.unexpected.empty());
  });
}

TEST_F(AutoCreateTest, RunFillsTheListFromKeyFrameToKeyFrameAndAgainFromTheOracleFile) {
  test::RunAsMain(*window_, [&] {
    zembrel::test::TempDir folder;
    std::string oracleFile = folder.File("values.dat");
    test::ModalScript script;
    ScriptStart(script, oracleFile);
    Button("autoCreate")->click();
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(window_->OracleOptions().originalFile, Movies().original);
    EXPECT_EQ(window_->OracleOptions().oracleFile, oracleFile);

    // The click returns while the run is still working, so the locked state has to be checked
    // here, before WaitUntilIdle() lets the run finish.
    EXPECT_TRUE(window_->IsBusy());
    EXPECT_FALSE(window_->findChild<QTableView*>("encodingList")->isEnabled());
    for (const char* name : {"autoCreate", "startCreating", "reset", "mergeAvis"}) {
      EXPECT_FALSE(Button(name)->isEnabled()) << name;
    }
    // Fatal, because the rows of an unfinished run would make all later checks meaningless.
    ASSERT_TRUE(test::WaitUntilIdle(*window_));
    EXPECT_TRUE(window_->findChild<QTableView*>("encodingList")->isEnabled());
    EXPECT_TRUE(Button("autoCreate")->isEnabled());
    // gtest evaluates the streamed text only when the check fails, so front() is not reached while
    // the list is empty.
    EXPECT_TRUE(script.unexpected.empty()) << script.unexpected.front();

    ExpectRowsCoverTheMovie();
    const EncodingList& rows = window_->List();
    // The expected text comes from the same rows the window shows. The check against "0,000
    // KBytes" keeps the comparison from passing merely because both sides are empty.
    std::string size = FinalSizeText(SumRowSizes(rows));
    EXPECT_NE(size, "0,000 KBytes");
    EXPECT_EQ(Child<QLineEdit>(window_.get(), "finalSize")->text().toStdString(), size);
    EXPECT_GT(std::filesystem::file_size(oracleFile), 0u);

    // The values are measured once; a second run takes them from the file.
    std::vector<EncodingRow> first;
    // `rows` refers to the window's live list, which the second run fills anew, so the first
    // result has to be copied out before the next click.
    for (int i = 0; i < rows.RowCount(); ++i) first.push_back(rows.Row(i));
    // No files are chosen this time: the dialog still holds both names from the first run, so
    // pressing "start" is enough.
    script.On<COracleOptionsDlg>(
        [](COracleOptionsDlg* dialog) { Child<QPushButton>(dialog, "start")->click(); });
    Button("autoCreate")->click();
    ASSERT_TRUE(test::WaitUntilIdle(*window_));
    // The equal count has to be certain before `first` is indexed by row number.
    ASSERT_EQ(rows.RowCount(), int(first.size()));
    for (int i = 0; i < rows.RowCount(); ++i) EXPECT_EQ(rows.Row(i), first[size_t(i)]);
    EXPECT_TRUE(script.unexpected.empty());
  });
}

}  // namespace
}  // namespace zembrel::ui
