/*
 * Encodes a text into a grid of dark and light modules and paints it as dots, with the three
 * corner patterns drawn as rings. setText() rebuilds the grid once per change, and paint() only
 * reads it, so a repaint or a new colour costs no encoding.
 */
#include "app/screens/community/qr_code_item.h"

#include <qrencode.h>

#include <QPainter>
#include <QPainterPath>

namespace velmora::community {

std::vector<std::vector<bool>> qrModules(const QString& text) {
  std::vector<std::vector<bool>> grid;
  const QByteArray utf8 = text.toUtf8();
  if (utf8.isEmpty()) return grid;
  // Version 0 lets the library pick the smallest symbol that fits. A text too long for level H
  // gives null and so an empty grid.
  QRcode* code = QRcode_encodeString8bit(utf8.constData(), 0, QR_ECLEVEL_H);
  if (code == nullptr) return grid;
  const int n = code->width;
  grid.assign(static_cast<size_t>(n), std::vector<bool>(static_cast<size_t>(n), false));
  // Only the lowest bit of a module's byte says dark or light; the other bits carry the library's
  // own markers.
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) grid[y][x] = (code->data[y * n + x] & 1) != 0;
  QRcode_free(code);
  return grid;
}

QrCodeItem::QrCodeItem(QQuickItem* parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

void QrCodeItem::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  // The grid must be ready before the signal, because moduleCount is announced by textChanged too.
  grid_ = qrModules(text_);
  emit textChanged();
  update();
}

void QrCodeItem::setColour(const QColor& colour) {
  if (colour == colour_) return;
  colour_ = colour;
  emit colourChanged();
  update();
}

void QrCodeItem::paint(QPainter* painter) {
  const int n = static_cast<int>(grid_.size());
  painter->fillRect(boundingRect(), Qt::white);
  if (n == 0) return;
  const qreal side = std::min(width(), height());
  // At 210 pixels and 21 modules a cell is 10 pixels, and each dot is 8.8 wide with a 0.6 margin
  // on every side.
  const qreal cell = side / n;
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setPen(Qt::NoPen);
  painter->setBrush(colour_);
  auto inFinder = [n](int x, int y) {
    return (x < 7 && y < 7) || (x >= n - 7 && y < 7) || (x < 7 && y >= n - 7);
  };
  // Data modules as dots.
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x)
      if (grid_[y][x] && !inFinder(x, y))
        painter->drawEllipse(
            QRectF(x * cell + cell * 0.06, y * cell + cell * 0.06, cell * 0.88, cell * 0.88));
  // Finder patterns as rings around a dot.
  for (const QPoint corner : {QPoint(0, 0), QPoint(n - 7, 0), QPoint(0, n - 7)}) {
    const QRectF outer(corner.x() * cell, corner.y() * cell, 7 * cell, 7 * cell);
    // The path's default odd-even fill leaves the inner ellipse open. With cells of 10 pixels the
    // ring is 70 wide, its hole 50 and the dot 30.
    QPainterPath ring;
    ring.addEllipse(outer);
    ring.addEllipse(outer.adjusted(cell, cell, -cell, -cell));
    painter->drawPath(ring);
    painter->drawEllipse(outer.adjusted(2 * cell, 2 * cell, -2 * cell, -2 * cell));
  }
}

}  // namespace velmora::community
