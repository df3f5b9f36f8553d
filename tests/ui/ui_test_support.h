#pragma once

// What the window's tests share: one application without a display, a script
// that answers the modal dialogs a command opens, and waiting for the worker.

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "ui/main_window.h"

namespace zembrel::ui::test {

inline QApplication& Application() {
  static int argc = 1;
  static char name[] = "ui_test";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The remembered folders and recent projects of the tests stay theirs.
  static QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
  QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
  // Never destroyed: Qt's own statics made after it (the keyboard device of
  // a key event) are gone by the time a static application would go.
  static QApplication* application = new QApplication(argc, argv);
  return *application;
}

// Answers modal dialogs as they come up, from the event loop that runs them.
// Each step is offered the active modal widget and returns true when it took
// it; steps are taken in order. A message box that no step takes is recorded
// and closed, so that a test never waits for a user.
class ModalScript : public QObject {
 public:
  using Step = std::function<bool(QWidget*)>;

  ModalScript() { Schedule(); }

  void Add(Step step) { steps_.push_back(std::move(step)); }

  // A step for the next dialog of type Dialog.
  template <class Dialog>
  void On(std::function<void(Dialog*)> act) {
    Add([act](QWidget* widget) {
      auto* dialog = qobject_cast<Dialog*>(widget);
      if (dialog) act(dialog);
      return dialog != nullptr;
    });
  }

  // A box's text and, after an empty line, its details: all the user can read.
  static std::string WholeText(QMessageBox* box) {
    std::string text = box->text().toStdString();
    if (!box->detailedText().isEmpty()) text += "\r\n\r\n" + box->detailedText().toStdString();
    return text;
  }

  // The next message box: its text is kept in `answered`, `button` pressed.
  void Answer(QMessageBox::StandardButton button) {
    On<QMessageBox>([this, button](QMessageBox* box) {
      answered.push_back(WholeText(box));
      box->button(button)->click();
    });
  }

  // The next file dialog chooses `path`.
  void ChooseFile(const std::string& path) {
    On<QFileDialog>([path](QFileDialog* dialog) {
      dialog->selectFile(QString::fromStdString(path));
      static_cast<QDialog*>(dialog)->accept();  // QFileDialog hides it
    });
  }

  bool Finished() const { return steps_.empty(); }

  std::vector<std::string> answered;
  std::vector<std::string> unexpected;  // message boxes no step took

 private:
  // A fresh single shot for every poll: a step that runs a dialog of its own
  // is answered by the next poll, from inside that dialog's loop.
  void Schedule() {
    QTimer::singleShot(5, this, [this] { Poll(); });
  }

  void Poll() {
    Schedule();
    QWidget* active = QApplication::activeModalWidget();
    if (!active || !active->isVisible() || std::count(handled_.begin(), handled_.end(), active)) {
      return;
    }
    if (!steps_.empty()) {
      Step step = steps_.front();
      steps_.pop_front();
      Take(active);
      if (step(active)) return;
      Release(active);
      steps_.push_front(step);
    }
    if (auto* box = qobject_cast<QMessageBox*>(active)) {
      unexpected.push_back(WholeText(box));
      Take(active);
      if (QAbstractButton* escape = box->escapeButton()) {
        escape->click();
      } else {
        box->reject();
      }
    }
  }

  // A dialog is taken until it finishes: also while its step runs, and
  // again when it is shown the next time.
  void Take(QWidget* dialog) {
    handled_.push_back(dialog);
    if (auto* shown = qobject_cast<QDialog*>(dialog)) {
      connect(
          shown, &QDialog::finished, this, [this, dialog] { Release(dialog); },
          Qt::SingleShotConnection);
    }
  }
  void Release(QWidget* dialog) { std::erase(handled_, dialog); }

  std::deque<Step> steps_;
  std::vector<QWidget*> handled_;
};

// Runs `window` as the program's main does (modally, without a parent) and
// `body` from inside that run, then closes the window. Dialogs and popups the
// body opens meet the same modality that the user's do.
inline int RunAsMain(CMainDlg& window, const std::function<void()>& body) {
  QTimer::singleShot(0, &window, [&window, &body] {
    body();
    if (window.isVisible()) window.done(0);
  });
  return window.exec();
}

// Lets queued events and timers run for `milliseconds`.
inline void Pump(int milliseconds = 20) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  do {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  } while (std::chrono::steady_clock::now() < deadline);
}

// The screens' pictures come from threads of their own; they are shown here.
inline bool WaitForPictures(CMainDlg& window) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while ((window.Pictures(true).Pending() || window.Pictures(false).Pending()) &&
         std::chrono::steady_clock::now() < deadline) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return !window.Pictures(true).Pending() && !window.Pictures(false).Pending();
}

// The job ends the busy state from the worker; its calls are served here.
inline bool WaitUntilIdle(CMainDlg& window) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (window.IsBusy() && std::chrono::steady_clock::now() < deadline) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return !window.IsBusy();
}

}  // namespace zembrel::ui::test
