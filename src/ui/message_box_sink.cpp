#include "ui/message_box_sink.h"

#include <QMessageBox>
#include <string_view>

#include "ui/ui_text.h"
#include "ui/ui_thread.h"

namespace zembrel::ui {

MessageBoxSink::MessageBoxSink(QWidget* parent) : QObject(parent), parent_(parent) {}

namespace {

constexpr std::string_view kFailedToOpen = "Failed to open AVI File: ";

// The reader's reason for a movie that did not open goes in the box's
// details: the message itself stands alone, the reason one click away.
void ShowWarning(QWidget* parent, const std::string& text, const std::string& caption) {
  std::string message = text;
  std::string details;
  size_t paragraph = text.find("\r\n\r\n");
  if (text.rfind(kFailedToOpen, 0) == 0 && paragraph != std::string::npos) {
    message = text.substr(0, paragraph);
    details = text.substr(paragraph + 4);
  }
  QMessageBox box(QMessageBox::Warning, Ui(caption), UiMessage(message), QMessageBox::Ok, parent);
  if (!details.empty()) box.setDetailedText(UiMessage(details));
  box.exec();
}

}  // namespace

void MessageBoxSink::ShowMessage(const std::string& text, const std::string& caption) {
  if (silent_) return;
  OnThreadOf(this, [&] {
    if (!silent_) ShowWarning(parent_, text, caption);
  });
}

}  // namespace zembrel::ui
