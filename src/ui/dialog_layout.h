#pragma once

// Keeps a dialog's controls in place when it is resized: each registered
// control keeps some of its distances to the client area's edges (its anchor
// kind) and stretches on the other sides. The arithmetic is separate from the
// widgets so that it can be checked on its own.

#include <QRect>
#include <QSize>
#include <map>

class QFont;
class QWidget;

namespace zembrel::ui {

// Which distances a control keeps; the numbers are the template's.
enum AnchorKind {
  kAnchorRightBottom = 0,
  kAnchorStretchBottom = 1,
  kAnchorLeftBottom = 2,
  kAnchorStretchTallLeft = 3,
  kAnchorLeftBottomToo = 4,
  kAnchorStretchBoth = 5,
  kAnchorRightTop = 6,
  kAnchorRightStretchTall = 7,
  kAnchorKeepAspect = 8,
};

// Dialog units in pixels: a quarter of the font's average character width
// across, an eighth of its height down, so that the template's proportions and
// its room for texts follow the font.
struct DialogUnits {
  int baseWidth = 6;
  int baseHeight = 13;

  static DialogUnits Of(const QFont& font);
  int X(int units) const;
  int Y(int units) const;
  // Each edge is mapped on its own, as the template's rectangles are.
  QRect Map(const QRect& units) const;
};

// A control's distances to the client area's edges, in pixels.
struct Margins {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

struct CLayoutItem {
  QWidget* control = nullptr;
  QWidget* dialog = nullptr;
  int kind = kAnchorRightBottom;
  Margins margins;
  QRect clientRect;
  double aspectRatio = 1.0;
};

// Where a control of `item` goes in a client area of `client` when its present
// size is `size`; an unknown kind leaves it at `current`.
QRect ArrangedRect(const CLayoutItem& item, QSize client, QRect current);

// The window may not become smaller than its recorded size; answers whether
// `proposed` is acceptable and, with `apply`, raises it to the minimum.
bool LimitSize(QSize& proposed, QSize minimum, bool limitWidth, bool limitHeight, bool apply);

class CDialogLayout {
 public:
  virtual ~CDialogLayout() = default;

  // -1 for a minimum stands for the dialog's size now.
  void SetMinimumSize(QWidget* dialog, bool limitWidth, bool limitHeight, int minWidth,
                      int minHeight);
  void AddControl(QWidget* dialog, QWidget* control, int kind);
  void ArrangeAll();
  void ArrangeControl(const CLayoutItem& item);
  static Margins MeasureMargins(const QWidget* dialog, const QWidget* control);
  bool LimitWindowPos(QSize& proposed, bool apply) const;
  QSize MinimumSize() const;

 private:
  std::map<QWidget*, CLayoutItem> items_;
  QSize recorded_;
  bool limitWidth_ = false;
  bool limitHeight_ = false;
  int minWidth_ = -1;
  int minHeight_ = -1;
};

}  // namespace zembrel::ui
