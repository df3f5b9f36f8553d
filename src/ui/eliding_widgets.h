#pragma once

// A button and a label that show a text too long for them cut at its end
// ("…"), never on both sides, and then offer the whole text as their tooltip.
// text() stays the whole text: the language texts, the tests and the job's
// messages see what was set.

#include <QLabel>
#include <QPushButton>

namespace zembrel::ui {

class ElidingButton : public QPushButton {
  Q_OBJECT

 public:
  using QPushButton::QPushButton;
  // Whether the text is cut at the button's width.
  bool IsElided() const;
  // The width that shows the whole text (the style's smallest button aside).
  int WholeTextWidth() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;
};

class ElidingLabel : public QLabel {
  Q_OBJECT

 public:
  using QLabel::QLabel;
  bool IsElided() const;
  int WholeTextWidth() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;
};

}  // namespace zembrel::ui
