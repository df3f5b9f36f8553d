/*
 * Shows one frame of a movie, obtained through a picture thread or drawn by the movie itself.
 * ShowCurrentFrame asks the thread, whose answer comes later through TakePicture; without a thread
 * the movie draws at once through DrawBitmap. Both ways end in frame_, which paintEvent stretches
 * over the contents area.
 */
#include "ui/frame_view.h"

#include <QPainter>

#include "media/cavi_file.h"
#include "ui/dib_image.h"
#include "ui/picture_thread.h"

namespace zembrel::ui {

FrameView::FrameView(QWidget* parent, Qt::WindowFlags flags) : QFrame(parent, flags) {}

FrameRect FrameView::ClientRect() const {
  // QRect's right() is the last pixel inside, so 1 is added: an area 320 wide from 0 has right()
  // 319 and gives 320.
  QRect area = contentsRect();
  return FrameRect{area.left(), area.top(), area.right() + 1, area.bottom() + 1};
}

void FrameView::DrawBitmap(std::span<const uint8_t> dib, const FrameRect&) {
  frame_ = DibToImage(dib);
  update();
}

void FrameView::SetPictureSource(PictureThread* pictures) {
  pictures_ = pictures;
  connect(pictures, &PictureThread::PictureReady, this, &FrameView::TakePicture);
  connect(pictures, &PictureThread::PicturesForgotten, this, [this] {
    frame_ = QImage();
    update();
  });
}

// A frame that cannot be drawn leaves the view empty, not showing the last.
void FrameView::ShowCurrentFrame() {
  if (movie_ && movie_->IsOpen() && pictures_) {
    pictures_->Request(currentFrame_);
    return;
  }
  frame_ = QImage();
  if (movie_ && movie_->IsOpen()) movie_->DrawAll(*this, currentFrame_);
  update();
}

void FrameView::TakePicture(int frame, const QImage& picture) {
  // An answer for a frame the view has since left is dropped.
  if (frame != currentFrame_) return;
  frame_ = picture;
  update();
}

bool FrameView::HasFrame() const { return movie_ && movie_->IsOpen() && !frame_.isNull(); }

void FrameView::PaintFrame() {
  QPainter painter(this);
  painter.drawImage(contentsRect(), frame_);
}

void FrameView::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  if (HasFrame()) PaintFrame();
}

}  // namespace zembrel::ui
