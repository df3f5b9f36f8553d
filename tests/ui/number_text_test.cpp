// Numbers in the windows under a point locale and a comma locale: shown with
// the locale's separator, read whichever separator was typed, never cut to
// their integer part; and the oracle options' size limit and quality target,
// which exclude each other.

#include "ui/number_text.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <clocale>

#include "ui/oracle_options_dialog.h"
#include "ui/ui_test_support.h"

namespace zembrel::ui {
namespace {

// Each row drives two independent settings: the C library's locale, through setlocale, and Qt's
// default QLocale. The fixture moves both together, so a conversion that followed either one would
// meet the comma. The separator must match qt, because the expected texts are built from it.
struct LocaleCase {
  const char* posix;  // for setlocale: what atof and printf would follow
  QLocale qt;
  QChar separator;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LocaleCase. Failures then name the locale instead of dumping bytes.
void PrintTo(const LocaleCase& c, std::ostream* out) { *out << c.posix; }

const LocaleCase kLocales[] = {
    {"C", QLocale::c(), '.'},
    {"de_DE.UTF-8", QLocale(QLocale::German, QLocale::Germany), ','},
};

class NumberTextTest : public ::testing::TestWithParam<LocaleCase> {
 protected:
  void SetUp() override {
    // The application comes first: on Unix its constructor sets the C locale from the environment,
    // which would undo a setlocale made before it.
    test::Application();
    // setlocale returns null and changes nothing if the system lacks the locale. The fatal
    // assertion then keeps the test body from running under the wrong one.
    ASSERT_NE(std::setlocale(LC_ALL, GetParam().posix), nullptr)
        << GetParam().posix << " is missing (scripts/setup.sh makes it)";
    QLocale::setDefault(GetParam().qt);
  }
  // Both settings belong to the whole process, so they are put back for the tests that follow.
  void TearDown() override {
    std::setlocale(LC_ALL, "C");
    QLocale::setDefault(QLocale::c());
  }
  QString Localised(const char* text) { return QString(text).replace('.', GetParam().separator); }
};

TEST_P(NumberTextTest, EitherSeparatorReadsTheSameNumber) {
  struct Case {
    const char* text;
    // An empty optional equals only another empty one, so the {} rows demand a refusal, not a
    // zero. "1.000,5" has two separators and is refused rather than read as grouped, "4O" ends in
    // a letter, and 1e400 is beyond the range of a double.
    std::optional<double> number;
  } const cases[] = {
      {"42.5", 42.5}, {"42,5", 42.5}, {" 3000 ", 3000},  {"-2,25", -2.25}, {"+7.0", 7.0},
      {".5", 0.5},    {"1e3", 1000},  {"", {}},          {"5 dB", {}},     {"1.000,5", {}},
      {"1,2,3", {}},  {"inf", {}},    {"nan", {}},       {"abc", {}},      {"4O", {}},
      {"+-5", {}},    {"1e400", {}},  {"\t-,5\n", -0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ReadNumber(c.text), c.number);
  }
}

TEST_P(NumberTextTest, NumbersAreShownWithTheLocalesSeparator) {
  EXPECT_EQ(TwoDecimals(5.0), Localised("5.00"));
  // TwoDecimals cuts where NumberText rounds: 4.999 stays 4.99 and does not appear as 5.00, while
  // 48.66 at one decimal becomes 48.7.
  EXPECT_EQ(TwoDecimals(4.999), Localised("4.99"));
  EXPECT_EQ(TwoDecimals(-12.75), Localised("-12.75"));
  EXPECT_EQ(NumberText(48.66, 1), Localised("48.7"));
  // No thousands separator may appear: the German text is 123456,500, and ReadNumber would refuse
  // one with both signs.
  EXPECT_EQ(NumberText(123456.5, 3), Localised("123456.500"));
  EXPECT_EQ(ReadNumber(TwoDecimals(37.25)), 37.25);
}

// As the user types them into the oracle options, with either separator.
TEST_P(NumberTextTest, TheOracleOptionsReadEveryDigitTyped) {
  CMainDlg window;
  COracleOptionsDlg& options = window.OracleOptions();
  test::ModalScript script;
  script.On<COracleOptionsDlg>([](COracleOptionsDlg* dialog) {
    dialog->findChild<QCheckBox*>("targetQuality")->setChecked(true);
    dialog->findChild<QCheckBox*>("minimumQuality")->setChecked(true);
    dialog->findChild<QLineEdit*>("targetPsnr")->setText("40.5");
    dialog->findChild<QLineEdit*>("minimumPsnr")->setText("31,25");
    dialog->findChild<QLineEdit*>("oracleValue")->setText("-7,5");
    dialog->findChild<QLineEdit*>("comparisonValue")->setText("2.75");
    dialog->findChild<QPushButton*>("start")->click();
  });
  // Neither Accepted (1) nor Rejected (0), so a dialog that never ran cannot pass for either.
  int result = -1;
  test::RunAsMain(window, [&] { result = options.exec(); });
  EXPECT_TRUE(script.Finished());
  EXPECT_EQ(result, QDialog::Accepted);
  // The typed values are exact in binary, so plain equality is enough here, for the floats below
  // as well.
  EXPECT_EQ(options.choices.target.meanPsnr, 40.5);
  EXPECT_EQ(options.choices.target.minPsnr, 31.25);
  EXPECT_EQ(options.oracleValue, -7.5f);
  EXPECT_EQ(options.comparisonValue, 2.75f);
}

// A typing slip is named, and the dialog stays open with the value as it was.
TEST_P(NumberTextTest, ATextThatIsNoNumberIsRefusedByName) {
  CMainDlg window;
  COracleOptionsDlg& options = window.OracleOptions();
  test::ModalScript script;
  script.On<COracleOptionsDlg>([&script](COracleOptionsDlg* dialog) {
    dialog->findChild<QCheckBox*>("sizeLimit")->setChecked(true);
    dialog->findChild<QLineEdit*>("maxSize")->setText("3.000,5");
    // Queued before the click, because click() does not return while the message box is open. This
    // step has already left the queue, so the answer is next in line, and the script's timer
    // delivers it from inside the box's own loop.
    script.Answer(QMessageBox::Ok);
    dialog->findChild<QPushButton*>("start")->click();
    EXPECT_TRUE(dialog->isVisible());
    dialog->findChild<QLineEdit*>("maxSize")->setText("3000,5");
    dialog->findChild<QPushButton*>("start")->click();
  });
  test::RunAsMain(window, [&] { options.exec(); });
  EXPECT_TRUE(script.Finished());
  // One answer means that the corrected text raised no second box; it also guards the index below.
  ASSERT_EQ(script.answered.size(), 1u);
  EXPECT_NE(script.answered[0].find("Maximum Limit AVI File Size: \"3.000,5\" is not a number"),
            std::string::npos)
      << script.answered[0];
  EXPECT_TRUE(script.unexpected.empty());
  EXPECT_EQ(options.maxSizeKBytes, 3000.5);
}

// The names follow the order of kLocales: index 0 is "C" and whatever comes after is "German". A
// third row needs a name of its own, since GoogleTest rejects duplicates.
INSTANTIATE_TEST_SUITE_P(Locales, NumberTextTest, ::testing::ValuesIn(kLocales),
                         [](const auto& info) { return info.index == 0 ? "C" : "German"; });

class SizeLimitAndTargetTest : public ::testing::Test {
 protected:
  void SetUp() override { test::Application(); }
};

// The command line refuses the pair; in the dialog the one ticked last holds.
TEST_F(SizeLimitAndTargetTest, TheSizeLimitAndTheQualityTargetExcludeEachOther) {
  CMainDlg window;
  COracleOptionsDlg& options = window.OracleOptions();
  // A project may hold both; the target is what a run would follow.
  options.useMaxSize = true;
  options.choices.target.on = true;
  test::ModalScript script;
  script.On<COracleOptionsDlg>([](COracleOptionsDlg* dialog) {
    auto* size = dialog->findChild<QCheckBox*>("sizeLimit");
    auto* target = dialog->findChild<QCheckBox*>("targetQuality");
    EXPECT_TRUE(target->isChecked());
    EXPECT_FALSE(size->isChecked());
    // click() goes the way of a user's click and emits clicked as well as toggled; setChecked
    // would emit just toggled.
    size->click();
    EXPECT_TRUE(size->isChecked());
    EXPECT_FALSE(target->isChecked());
    EXPECT_FALSE(dialog->findChild<QLineEdit*>("targetPsnr")->isEnabled());
    target->click();
    EXPECT_FALSE(size->isChecked());
    EXPECT_FALSE(dialog->findChild<QLineEdit*>("maxSize")->isEnabled());
    // The last tick goes to the size limit, the opposite of how the dialog opened, so the target
    // found off at the end must come from the clicks.
    size->click();
    dialog->findChild<QPushButton*>("start")->click();
  });
  test::RunAsMain(window, [&] { options.exec(); });
  EXPECT_TRUE(script.Finished());
  EXPECT_TRUE(options.useMaxSize);
  EXPECT_FALSE(options.choices.target.on);
}

}  // namespace
}  // namespace zembrel::ui
