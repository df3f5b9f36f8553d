// The controls of the secondary dialogs as the user works them, each dialog
// opened by its command from the window run as the program runs it: the
// oracle options' sliders and edits, and the merge dialog's list.

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTreeWidget>
#include <QWheelEvent>

#include "support/low_fast_movies_support.h"
#include "ui/merge_dialog.h"
#include "ui/number_text.h"
#include "ui/oracle_options_dialog.h"
#include "ui/ui_test_support.h"

namespace zembrel::ui {
namespace {

template <class Widget>
Widget* Child(QWidget* parent, const char* name) {
  // EXPECT rather than ASSERT, since ASSERT can only be used in functions that return nothing. The
  // name in the message tells which control was not found.
  auto* child = parent->findChild<Widget*>(name);
  EXPECT_NE(child, nullptr) << name;
  return child;
}

// Sends a wheel turn to the middle of the widget. Qt counts 120 for one notch, so steps is in
// notches and a positive number turns away from the user. sendEvent returns after the widget has
// handled the event, so its new value can be read at once.
void Wheel(QWidget* widget, int steps) {
  QPoint at = widget->rect().center();
  QWheelEvent wheel(at, widget->mapToGlobal(at), QPoint(), QPoint(0, 120 * steps), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(widget, &wheel);
}

// One way for a user to move a slider, with the text that names it in a failure.
struct SliderMove {
  const char* how;
  std::function<void(QSlider*)> move;
};

// In this order every move changes the position of both sliders.
const SliderMove kSliderMoves[] = {
    {"key End", [](QSlider* s) { QTest::keyClick(s, Qt::Key_End); }},
    {"key Left", [](QSlider* s) { QTest::keyClick(s, Qt::Key_Left); }},
    {"key Page Down", [](QSlider* s) { QTest::keyClick(s, Qt::Key_PageDown); }},
    {"key Home", [](QSlider* s) { QTest::keyClick(s, Qt::Key_Home); }},
    {"click in the groove, right end",
     [](QSlider* s) {
       // Four pixels inside the right edge, far from the handle, which the Home key before it has
       // put at the left end. How far the click moves the handle is not checked, just that it
       // moves.
       QTest::mouseClick(s, Qt::LeftButton, {}, QPoint(s->width() - 4, s->height() / 2));
     }},
    {"wheel", [](QSlider* s) { Wheel(s, 1); }},
    {"drag",
     [](QSlider* s) {
       // Acts out a drag through the slider's own state: pressed, moved to 37, released.
       s->setSliderDown(true);
       s->setSliderPosition(37);
       s->setSliderDown(false);
     }},
};

class DialogControlsTest : public ::testing::Test {
 protected:
  void SetUp() override { test::Application(); }
};

// Works both sliders of the oracle options through the same moves. After each one the slider, the
// text beside it and the dialog's float must agree, so a way of moving that skips the update shows
// up under its own name. The handler runs while the dialog is open, and its last step closes it.
TEST_F(DialogControlsTest, EveryMoveOfASliderShowsItsValueInTheEdit) {
  CMainDlg window;
  test::ModalScript script;
  script.On<COracleOptionsDlg>([](COracleOptionsDlg* dialog) {
    struct Pair {
      const char* slider;
      const char* edit;
      float* value;
    };
    // The third member points into the dialog, so each check reads the field as it is at that
    // moment.
    for (Pair pair : {Pair{"oracleSlider", "oracleValue", &dialog->oracleValue},
                      Pair{"comparisonSlider", "comparisonValue", &dialog->comparisonValue}}) {
      auto* slider = Child<QSlider>(dialog, pair.slider);
      auto* edit = Child<QLineEdit>(dialog, pair.edit);
      slider->setFocus();
      for (const SliderMove& move : kSliderMoves) {
        SCOPED_TRACE(std::string(pair.slider) + ", " + move.how);
        int before = slider->value();
        move.move(slider);
        // Without this a move that did nothing would pass, since text and value would still match
        // from the move before.
        EXPECT_NE(slider->value(), before);
        EXPECT_EQ(edit->text(), TwoDecimals(slider->value()));
        EXPECT_EQ(*pair.value, float(slider->value()));
      }
      // Typing moves the slider to the whole number and keeps the text.
      edit->clear();
      // Typed key by key, so the edit passes through "1", "12", "12." and "12.7". Each of these
      // may move the slider, but none may rewrite the text being typed.
      QTest::keyClicks(edit, "12.75");
      EXPECT_EQ(slider->value(), 12);
      EXPECT_EQ(edit->text(), "12.75");
      // 12.75 is exact in a float, so comparing with == is sound; the fraction is kept although
      // the slider holds just 12.
      EXPECT_EQ(*pair.value, 12.75f);
    }
    Child<QPushButton>(dialog, "cancel")->click();
  });
  test::RunAsMain(window, [&] {
    const zembrel::test::LowFastMovies& movies = zembrel::test::GetLowFastMovies();
    window.SelectMovie(true, movies.low);
    window.SelectMovie(false, movies.fast);
    window.findChild<QPushButton*>("autoCreate")->click();
  });
  EXPECT_TRUE(script.Finished());
  // Cancel keeps what the controls set.
  EXPECT_EQ(window.OracleOptions().comparisonValue, 12.75f);
}

TEST_F(DialogControlsTest, TheShownValuesAreNotTakenFromTheSliders) {
  CMainDlg window;
  // A value that a slider cannot hold: its position becomes 5. If setting the slider wrote back on
  // opening, the edit would show "5.00" and the option would lose its half.
  window.OracleOptions().oracleValue = 5.5f;
  test::ModalScript script;
  script.On<COracleOptionsDlg>([](COracleOptionsDlg* dialog) {
    EXPECT_EQ(Child<QSlider>(dialog, "oracleSlider")->value(), 5);
    EXPECT_EQ(Child<QLineEdit>(dialog, "oracleValue")->text(), "5.50");
    EXPECT_EQ(dialog->oracleValue, 5.5f);
    Child<QPushButton>(dialog, "cancel")->click();
  });
  test::RunAsMain(window, [&] {
    const zembrel::test::LowFastMovies& movies = zembrel::test::GetLowFastMovies();
    window.SelectMovie(true, movies.low);
    window.SelectMovie(false, movies.fast);
    window.findChild<QPushButton*>("autoCreate")->click();
  });
  EXPECT_TRUE(script.Finished());
}

std::vector<QString> Rows(CMergeDlg* dialog) {
  std::vector<QString> rows;
  for (int i = 0; i < dialog->RowCount(); ++i) rows.push_back(dialog->RowText(i));
  return rows;
}

// One run of keys on a list of /a.avi, /b.avi and /c.avi. rows is the expected list from top to
// bottom, and selectedAfter is -1 when no row should be selected.
struct ListKeyCase {
  const char* name;
  int selectBefore;  // -1: none
  std::vector<int> keys;
  std::vector<QString> rows;
  int selectedAfter;
};

// Delete is pressed twice in the first case: the first takes /b.avi and the selection with it, so
// the second must find nothing to remove and leave /c.avi. Moving a row keeps it selected: End on
// row 0 puts /a.avi at row 2, and the selection is then 2. Up on the top row neither moves it nor
// wraps it to the bottom.
const ListKeyCase kListKeyCases[] = {
    {"Delete takes the selection with it",
     1,
     {Qt::Key_Delete, Qt::Key_Delete},
     {"/a.avi", "/c.avi"},
     -1},
    {"Backspace", 0, {Qt::Key_Backspace}, {"/b.avi", "/c.avi"}, -1},
    {"Down moves the selected row", 0, {Qt::Key_Down}, {"/b.avi", "/a.avi", "/c.avi"}, 1},
    {"End moves it to the bottom", 0, {Qt::Key_End}, {"/b.avi", "/c.avi", "/a.avi"}, 2},
    {"Home moves it to the top", 2, {Qt::Key_Home}, {"/c.avi", "/a.avi", "/b.avi"}, 0},
    {"Up on the top row", 0, {Qt::Key_Up}, {"/a.avi", "/b.avi", "/c.avi"}, 0},
    {"keys with nothing selected",
     -1,
     {Qt::Key_Home, Qt::Key_End, Qt::Key_Up, Qt::Key_Down, Qt::Key_Delete},
     {"/a.avi", "/b.avi", "/c.avi"},
     -1},
};

TEST_F(DialogControlsTest, TheMergeListsKeysActOnTheSelectedRowOnly) {
  CMainDlg window;
  test::ModalScript script;
  script.On<CMergeDlg>([](CMergeDlg* dialog) {
    auto* list = Child<QTreeWidget>(dialog, "mergeList");
    EXPECT_EQ(list->headerItem()->text(0), "File Name");
    EXPECT_EQ(list->columnWidth(0), 400);
    list->setFocus();
    for (const ListKeyCase& c : kListKeyCases) {
      SCOPED_TRACE(c.name);
      // One dialog serves all the cases, so each starts by emptying the list and filling it again.
      list->clear();
      dialog->AddFiles({"/a.avi", "/b.avi", "/c.avi"});
      // Drops whatever selection filling the list may have left, which the cases with -1 depend
      // on.
      list->clearSelection();
      if (c.selectBefore >= 0) dialog->SelectRow(c.selectBefore);
      for (int key : c.keys) QTest::keyClick(list, Qt::Key(key));
      EXPECT_EQ(Rows(dialog), c.rows);
      EXPECT_EQ(dialog->SelectedRow(), c.selectedAfter);
    }
    dialog->reject();
  });
  test::RunAsMain(window, [&] { window.findChild<QPushButton*>("mergeAvis")->click(); });
  EXPECT_TRUE(script.Finished());
}

// Enter ends the dialog with OK but without Start's steps: the command goes on
// with the list of the last Start, here up to its output file dialog.
TEST_F(DialogControlsTest, EnterEndsTheMergeDialogWithTheLastStartsList) {
  CMainDlg window;
  test::ModalScript script;
  // The handlers are queued in the order in which the dialogs appear: the merge dialog left by
  // Start, its output dialog, which is cancelled, then the merge dialog left by Enter.
  script.On<CMergeDlg>([](CMergeDlg* dialog) {
    dialog->AddFiles({"/first.avi"});
    for (auto* button : dialog->findChildren<QPushButton*>()) {
      if (button->text() == "Start") button->click();
    }
  });
  script.On<QFileDialog>([](QFileDialog* dialog) { dialog->reject(); });
  script.On<CMergeDlg>([](CMergeDlg* dialog) {
    dialog->AddFiles({"/second.avi"});
    Child<QTreeWidget>(dialog, "mergeList")->setFocus();
    // The key goes to the window and not to a widget, so Qt passes it to the list that has the
    // focus, as it does with a real key press.
    QTest::keyClick(dialog->windowHandle(), Qt::Key_Return);
  });
  std::vector<std::string> filesAtTheOutputDialog;
  test::RunAsMain(window, [&] {
    auto* merge = window.findChild<QPushButton*>("mergeAvis");
    merge->click();
    script.On<QFileDialog>([&](QFileDialog* dialog) {
      // Read while the second output dialog is open, when the merge dialog is still a child of the
      // window and its files are those the command would merge.
      filesAtTheOutputDialog = window.findChild<CMergeDlg*>()->files;
      dialog->reject();
    });
    merge->click();
  });
  EXPECT_TRUE(script.Finished());
  // /second.avi was added but never started, so the list is still the one from the first Start.
  EXPECT_EQ(filesAtTheOutputDialog, std::vector<std::string>{"/first.avi"});
  // Cancelling the output dialog must leave no job running.
  EXPECT_FALSE(window.IsBusy());
}

}  // namespace
}  // namespace zembrel::ui
