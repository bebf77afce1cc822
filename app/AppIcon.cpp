/*
 * Draws the icon entirely in proportions of the requested size, so one routine serves both single
 * images and the four pixmaps that AppIcon collects.
 */
#include "app/AppIcon.h"

#include <QPainter>
#include <QPixmap>

namespace tw {

QImage AppIconImage(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal cell = size / 4.0;
  const qreal top = size * 0.3;
  for (int i = 0; i < 4; ++i) {
    // At size 32 a cell is 8 wide, so the boxes start at 0.5, 8.5, 16.5 and 24.5.
    const QRectF r(i * cell + 0.5, top, cell - 1, size * 0.4);
    p.setPen(QPen(QColor(0x80, 0, 0), size / 16.0));
    p.setBrush(i == 1 ? QColor(Qt::black) : QColor(Qt::white));
    p.drawRect(r);
  }
  // The pointer under the current cell.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x80, 0, 0));
  // The middle of the black cell, index 1: 12 at size 32.
  const qreal x = 1.5 * cell;
  p.drawPolygon(QPolygonF({QPointF(x, size * 0.74), QPointF(x - cell / 2, size * 0.98),
                           QPointF(x + cell / 2, size * 0.98)}));
  p.end();
  return image;
}

QIcon AppIcon() {
  QIcon icon;
  for (int size : {16, 32, 48, 64}) icon.addPixmap(QPixmap::fromImage(AppIconImage(size)));
  return icon;
}

}  // namespace tw
