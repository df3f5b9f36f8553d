/*
 * Shows the current frame of a movie, taken either from a shared FrameCache or by letting the
 * movie draw into this widget through DrawBitmap. Both ways fill frame_, which paintEvent then
 * stretches over the contents area. The movie and cache are borrowed pointers.
 */
#include "ui/frame_view.h"

#include <QPainter>

#include "media/cavi_file.h"
#include "ui/dib_image.h"
#include "ui/frame_cache.h"

namespace zembrel::ui {

FrameView::FrameView(QWidget* parent, Qt::WindowFlags flags) : QFrame(parent, flags) {}

FrameRect FrameView::ClientRect() const {
  QRect area = contentsRect();
  // QRect::right() and bottom() name the last pixel inside, so 1 is added to get exclusive edges.
  return FrameRect{area.left(), area.top(), area.right() + 1, area.bottom() + 1};
}

void FrameView::DrawBitmap(std::span<const uint8_t> dib, const FrameRect&) {
  frame_ = DibToImage(dib);
  update();
}

// A frame that cannot be drawn leaves the view empty, not showing the last.
void FrameView::ShowCurrentFrame() {
  frame_ = QImage();
  if (movie_ && movie_->IsOpen()) {
    if (cache_) {
      frame_ = cache_->Frame(*movie_, currentFrame_);
    } else {
      movie_->DrawAll(*this, currentFrame_);
    }
  }
  update();
}

bool FrameView::HasFrame() const { return movie_ && movie_->IsOpen() && !frame_.isNull(); }

void FrameView::PaintFrame() {
  QPainter painter(this);
  painter.drawImage(contentsRect(), frame_);
}

void FrameView::paintEvent(QPaintEvent* event) {
  // The base class draws the border first; the image then fills only the area within it.
  QFrame::paintEvent(event);
  if (HasFrame()) PaintFrame();
}

}  // namespace zembrel::ui
