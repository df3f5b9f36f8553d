#include "ui/app_icon.h"

#include <QPainter>
#include <QSvgRenderer>

// The resource lives in a static library: registering it by hand keeps the
// linker from dropping it.
static void RegisterIconResource() {
  static const bool registered = [] {
    Q_INIT_RESOURCE(icons);
    return true;
  }();
  (void)registered;
}

namespace zembrel::ui {

QPixmap AppIconPixmap(int size) {
  RegisterIconResource();
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QSvgRenderer renderer(QStringLiteral(":/zembrel/zembrel.svg"));
  if (renderer.isValid()) {
    QPainter painter(&pixmap);
    renderer.render(&painter);
  }
  return pixmap;
}

QIcon AppIcon() {
  static const QIcon icon = [] {
    QIcon drawn;
    for (int size : {16, 24, 32, 48, 64, 128, 256}) drawn.addPixmap(AppIconPixmap(size));
    return drawn;
  }();
  return icon;
}

}  // namespace zembrel::ui
