// With a language file whose texts are longer than the template's room (the
// German one beside this test), at the start-up size: every text of the main
// window either fits its control or is cut at its end, with the whole text
// in the tooltip; a control that may grow does so without covering the next.

#include <gtest/gtest.h>

#include <QGroupBox>
#include <QHelpEvent>
#include <QToolTip>

#include "ui/eliding_widgets.h"
#include "ui/ui_test_support.h"

namespace zembrel::ui {
namespace {

const std::string kGerman = std::string(ZEMBREL_SOURCE_DIR) + "/tests/ui/language_de.ini";

QString ToolTipOf(QWidget* widget) {
  QHelpEvent help(QEvent::ToolTip, widget->rect().center(),
                  widget->mapToGlobal(widget->rect().center()));
  QApplication::sendEvent(widget, &help);
  QString tip = QToolTip::isVisible() ? QToolTip::text() : QString();
  QToolTip::hideText();
  return tip;
}

struct Fit {
  QWidget* widget;
  QString text;
  int wanted;  // the width that shows the whole text
  bool elided;
};

std::vector<Fit> TextsOf(CMainDlg& window) {
  std::vector<Fit> fits;
  for (auto* button : window.findChildren<ElidingButton*>(Qt::FindDirectChildrenOnly))
    fits.push_back({button, button->text(), button->WholeTextWidth(), button->IsElided()});
  for (auto* label : window.findChildren<ElidingLabel*>(Qt::FindDirectChildrenOnly))
    fits.push_back({label, label->text(), label->WholeTextWidth(), label->IsElided()});
  return fits;
}

TEST(LanguageFitTest, NoTextOfTheWindowIsCutUnseen) {
  test::Application();
  CMainDlg window;
  test::RunAsMain(window, [&] {
    ASSERT_TRUE(window.LoadLanguageFile(kGerman));
    test::Pump();
    ASSERT_EQ(window.findChild<QPushButton*>("autoCreate")->text().toStdString(),
              "Automatische Erstellung der Kodierliste");
    // Every button and label of the window cuts its text itself.
    for (auto* button : window.findChildren<QPushButton*>(Qt::FindDirectChildrenOnly))
      EXPECT_NE(qobject_cast<ElidingButton*>(button), nullptr)
          << button->objectName().toStdString();
    for (auto* label : window.findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
      if (!qobject_cast<ElidingLabel*>(label)) {
        EXPECT_LE(label->sizeHint().width(), label->width()) << label->text().toStdString();
      }
    }
    int elided = 0;
    for (const Fit& fit : TextsOf(window)) {
      SCOPED_TRACE(fit.text.toStdString());
      EXPECT_EQ(fit.elided, fit.wanted > fit.widget->width());
      if (fit.elided) {
        ++elided;
        EXPECT_TRUE(ToolTipOf(fit.widget).startsWith(fit.text));
      }
    }
    // Group titles are drawn by the style, which does not cut them.
    for (auto* box : window.findChildren<QGroupBox*>(Qt::FindDirectChildrenOnly))
      EXPECT_LE(box->fontMetrics().horizontalAdvance(box->title()), box->width())
          << box->title().toStdString();
    // The movie control's buttons grew into the room beside them, no further.
    const char* rows[][4] = {{"first", "prevKey", "nextKey", "last"},
                             {"prev", "setStart", "setEnd", "next"}};
    for (auto& row : rows) {
      for (int i = 0; i + 1 < 4; ++i) {
        QRect left = window.findChild<QWidget*>(row[i])->geometry();
        QRect right = window.findChild<QWidget*>(row[i + 1])->geometry();
        EXPECT_LT(left.right(), right.left()) << row[i];
      }
    }
    QWidget* add = window.findChild<QWidget*>("addLow");
    EXPECT_LT(add->geometry().right(), window.findChild<QWidget*>("addFast")->x());
    EXPECT_GT(elided, 0) << "the German texts are longer than some controls";
  });
}

}  // namespace
}  // namespace zembrel::ui
