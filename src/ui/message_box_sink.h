#pragma once

// The media objects' messages as message boxes over the window, on the
// user-interface thread whichever thread reports them: what the window shows
// of the messages handed to it as a host (CMainDlg::ShowMessage). While the
// window closes they are dropped: nobody is there to answer.

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <atomic>

#include "media/messages.h"

namespace zembrel::ui {

class MessageBoxSink : public QObject, public MessageSink {
  Q_OBJECT

 public:
  explicit MessageBoxSink(QWidget* parent);

  void ShowMessage(const std::string& text, const std::string& caption) override;
  void Silence() { silent_ = true; }

 private:
  QPointer<QWidget> parent_;
  std::atomic<bool> silent_{false};
};

}  // namespace zembrel::ui
