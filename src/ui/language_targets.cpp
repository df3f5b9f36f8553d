/*
 * Passes language texts to widgets through getter and setter closures, with Program and Ui
 * converting between std::string and QString on the way.
 */
#include "ui/language_targets.h"

#include <QGroupBox>

#include "ui/ui_text.h"

namespace zembrel::ui {

std::string WidgetTextTarget::GetText() const { return Program(get_()); }

void WidgetTextTarget::SetText(const std::string& text) { set_(Ui(text)); }

std::unique_ptr<TextTarget> TitleOf(QGroupBox* box) {
  return std::make_unique<WidgetTextTarget>([box] { return box->title(); },
                                            [box](const QString& t) { box->setTitle(t); });
}

std::unique_ptr<TextTarget> CaptionOf(QWidget* window) {
  return std::make_unique<WidgetTextTarget>(
      [window] { return window->windowTitle(); },
      [window](const QString& t) { window->setWindowTitle(t); });
}

void HeldTextTarget::SetText(const std::string& text) {
  text_ = text;
  // The QPointer turns null once its widget is destroyed, so a later call still stores the text
  // but repaints nothing.
  if (repaint_) repaint_->update();
}

}  // namespace zembrel::ui
