#pragma once

// A preview screen of the main window: the current frame of its movie, or,
// while the movie is not open, the language text that asks for it. A click
// asks the window to open the screen's popup view.

#include <functional>
#include <string>

#include "ui/frame_view.h"

namespace zembrel::ui {

class CAVIScreen : public FrameView {
  Q_OBJECT

 public:
  explicit CAVIScreen(QWidget* parent = nullptr);

  // Where the screen gets its text from (the language texts).
  void SetTextSource(std::function<std::string()> source) { textSource_ = std::move(source); }
  // The text painted while the movie is not open: the language text, or
  // `text` in its place while that is not empty (a ladder's movie that did
  // not open is not asked for as LOW or FAST).
  QString PlaceholderText() const;
  void SetPlaceholderInstead(const QString& text) { instead_ = text; }

 signals:
  void clicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  std::function<std::string()> textSource_;
  QString instead_;
};

}  // namespace zembrel::ui
