#pragma once

// A widget that shows one movie's frames: the engine draws decoded frames into
// it (DrawSurface), and it paints the last one stretched over itself.

#include <QFrame>
#include <QImage>

#include "media/cavi_stream.h"

namespace zembrel {
class CAVIFile;
}

namespace zembrel::ui {

class PictureThread;

class FrameView : public QFrame, public DrawSurface {
  Q_OBJECT

 public:
  explicit FrameView(QWidget* parent = nullptr, Qt::WindowFlags flags = {});

  FrameRect ClientRect() const override;
  void DrawBitmap(std::span<const uint8_t> dib, const FrameRect& target) override;

  void SetMovie(CAVIFile* movie) { movie_ = movie; }
  CAVIFile* Movie() const { return movie_; }
  // Frames come from `pictures` (shared by the views of one movie), each
  // when it is decoded; until then the view keeps what it shows.
  void SetPictureSource(PictureThread* pictures);
  void SetCurrentFrame(int frame) { currentFrame_ = frame; }
  int CurrentFrame() const { return currentFrame_; }
  // Draws the current frame of the movie, or nothing when it is not open.
  void ShowCurrentFrame();
  // A decoded picture: shown when it is the current frame's.
  void TakePicture(int frame, const QImage& picture);
  // The frame shown; null when there is none.
  const QImage& Frame() const { return frame_; }

 protected:
  bool HasFrame() const;
  void PaintFrame();
  void paintEvent(QPaintEvent* event) override;

 private:
  CAVIFile* movie_ = nullptr;
  PictureThread* pictures_ = nullptr;
  int currentFrame_ = 0;
  QImage frame_;
};

}  // namespace zembrel::ui
