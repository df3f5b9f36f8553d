/*
 * Takes over as message sink for its lifetime and then restores the previous one, so nested sinks
 * must be destroyed in reverse order of creation.
 */
#include "ui/message_box_sink.h"

#include <QMessageBox>

#include "ui/ui_text.h"
#include "ui/ui_thread.h"

namespace zembrel::ui {

MessageBoxSink::MessageBoxSink(QWidget* parent) : QObject(parent), parent_(parent) {
  previous_ = SetMessageSink(this);
}

MessageBoxSink::~MessageBoxSink() { SetMessageSink(previous_); }

void MessageBoxSink::ShowMessage(const std::string& text, const std::string& caption) {
  if (silent_) return;
  OnThreadOf(this, [&] {
    // Asked again because Silence may have been called before this thread got to run it.
    if (!silent_) QMessageBox::warning(parent_, Ui(caption), UiMessage(text));
  });
}

}  // namespace zembrel::ui
