#pragma once

// Where a window of the main window's opens: beside it rather than over it,
// on the side where the screen has room.

#include <QRect>

class QWidget;

namespace zembrel::ui {

// The frame of a window of `size` beside `owner` within `screen`: right of
// it where it fits, else left of it; where neither side has room, on the
// wider side, as narrow as it may get (`minimumWidth`), overlapping the
// owner only by what is missing. The top follows the owner's, inside the screen.
QRect BesideOwner(const QRect& owner, const QSize& size, int minimumWidth, const QRect& screen);

// Moves and sizes `window` (not yet shown) so, beside `owner`.
void PlaceBesideOwner(QWidget& window, const QWidget& owner);

}  // namespace zembrel::ui
