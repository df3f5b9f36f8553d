// The keys that move the current frame: keypad -/+ wherever the focus is;
// Left/Right, Page Up/Down and Home/End where no control uses them itself.

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include "support/test_support.h"
#include "ui/ui_test_support.h"

namespace zembrel::ui {
namespace {

// 60 frames, key frames every 20.
const std::string& Movie() {
  static zembrel::test::TempDir folder;
  static const std::string path = [] {
    std::string movie = folder.File("low.avi");
    zembrel::test::Ffmpeg(
        "-f lavfi -i testsrc2=size=64x48:rate=25 -frames:v 60 -c:v msmpeg4 "
        "-vtag DIV3 -g 20 -q:v 8 " +
        zembrel::test::Quote(movie));
    return movie;
  }();
  return path;
}

enum class Focus { kNothing, kButton, kList };

struct KeyStep {
  Focus focus;
  int key;
  bool keypad;
  int frame;  // the current frame after the key
};

class KeyboardNavigationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::Application();
    window_ = std::make_unique<CMainDlg>();
    window_->SelectMovie(true, Movie());
    ASSERT_EQ(window_->LowMovie().GetFileLength(), 60);
  }

  // As the platform delivers a key: to the focus widget, else to the window.
  void Press(Focus focus, int key, bool keypad) {
    QWidget* target = window_.get();
    if (focus == Focus::kButton) target = window_->findChild<QPushButton*>("about");
    if (focus == Focus::kList) target = window_->findChild<QTableView*>("encodingList");
    if (focus == Focus::kNothing) {
      if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
    } else {
      target->setFocus();
      ASSERT_EQ(QApplication::focusWidget(), target);
    }
    QKeyEvent press(QEvent::KeyPress, key, keypad ? Qt::KeypadModifier : Qt::NoModifier,
                    key == Qt::Key_Plus    ? "+"
                    : key == Qt::Key_Minus ? "-"
                                           : "");
    QCoreApplication::sendEvent(target, &press);
  }

  std::unique_ptr<CMainDlg> window_;
};

TEST_F(KeyboardNavigationTest, KeysMoveTheCurrentFrame) {
  test::RunAsMain(*window_, [&] {
    window_->activateWindow();
    // Focus is given only within the active window.
    for (int i = 0; i < 200 && QApplication::activeWindow() != window_.get(); ++i) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    ASSERT_EQ(QApplication::activeWindow(), window_.get());
    const KeyStep steps[] = {
        {Focus::kNothing, Qt::Key_Right, false, 1},
        {Focus::kNothing, Qt::Key_Right, false, 2},
        {Focus::kButton, Qt::Key_Left, false, 1},
        {Focus::kButton, Qt::Key_PageDown, false, 20},
        {Focus::kNothing, Qt::Key_PageDown, false, 40},
        {Focus::kNothing, Qt::Key_PageUp, false, 20},
        {Focus::kButton, Qt::Key_End, false, 59},
        {Focus::kNothing, Qt::Key_Right, false, 59},
        {Focus::kNothing, Qt::Key_Home, false, 0},
        {Focus::kNothing, Qt::Key_Left, false, 0},
        {Focus::kButton, Qt::Key_Plus, true, 1},
        {Focus::kNothing, Qt::Key_Minus, true, 0},
        // The list keeps its own keys; the keypad ones still move the frame.
        {Focus::kList, Qt::Key_Plus, true, 1},
        {Focus::kList, Qt::Key_Plus, true, 2},
        {Focus::kList, Qt::Key_Right, false, 2},
        {Focus::kList, Qt::Key_End, false, 2},
        {Focus::kList, Qt::Key_Minus, true, 1},
        // Plus and minus of the main keyboard are no moves.
        {Focus::kNothing, Qt::Key_Plus, false, 1},
    };
    for (const KeyStep& step : steps) {
      Press(step.focus, step.key, step.keypad);
      EXPECT_EQ(window_->CurrentFrame(), step.frame)
          << "key " << std::hex << step.key << (step.keypad ? " (keypad)" : "") << " focus "
          << int(step.focus);
      EXPECT_EQ(window_->findChild<QLineEdit*>("currentFrame")->text(),
                QString::number(step.frame));
    }
  });
}

}  // namespace
}  // namespace zembrel::ui
