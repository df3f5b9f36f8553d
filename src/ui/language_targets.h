#pragma once

// The language texts reach the window's widgets through these adapters: the
// text of a button, label or group box, the window's caption, or a preview
// screen's placeholder text.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "settings/language_texts.h"

class QGroupBox;

namespace zembrel::ui {

class WidgetTextTarget : public TextTarget {
 public:
  using Getter = std::function<QString()>;
  using Setter = std::function<void(const QString&)>;
  WidgetTextTarget(Getter get, Setter set) : get_(std::move(get)), set_(std::move(set)) {}
  std::string GetText() const override;
  void SetText(const std::string& text) override;

 private:
  Getter get_;
  Setter set_;
};

// Any widget with text()/setText(), such as QAbstractButton and QLabel.
template <class Widget>
std::unique_ptr<TextTarget> TextOf(Widget* widget) {
  return std::make_unique<WidgetTextTarget>([widget] { return widget->text(); },
                                            [widget](const QString& t) { widget->setText(t); });
}

// A group box's title or a window's caption.
std::unique_ptr<TextTarget> TitleOf(QGroupBox* box);
std::unique_ptr<TextTarget> CaptionOf(QWidget* window);

// A text held for a widget that paints it itself (a preview screen).
class HeldTextTarget : public TextTarget {
 public:
  explicit HeldTextTarget(QWidget* repaint) : repaint_(repaint) {}
  std::string GetText() const override { return text_; }
  void SetText(const std::string& text) override;

 private:
  QPointer<QWidget> repaint_;
  std::string text_;
};

}  // namespace zembrel::ui
