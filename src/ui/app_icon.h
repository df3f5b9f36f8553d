#pragma once

// The program's icon, drawn from its SVG at the sizes desktops ask for.

#include <QIcon>
#include <QPixmap>

namespace zembrel::ui {

QIcon AppIcon();
// The icon at one size, for dialogs that show it.
QPixmap AppIconPixmap(int size);

}  // namespace zembrel::ui
