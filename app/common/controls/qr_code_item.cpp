/*
 * Encodes a text into a grid of modules and paints that grid as squares or as dots. Changing the
 * text or the correction level encodes again; changing the looks only repaints the grid already
 * held. Painting depends on the grid alone, so a text that cannot be encoded leaves a plain white
 * item.
 */
#include "app/common/controls/qr_code_item.h"

#include <qrencode.h>

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace velmora::common {

namespace {
QRecLevel levelOf(QrCodeItem::ErrorCorrection level) {
  switch (level) {
    case QrCodeItem::Low:
      return QR_ECLEVEL_L;
    case QrCodeItem::Medium:
      return QR_ECLEVEL_M;
    case QrCodeItem::Quartile:
      return QR_ECLEVEL_Q;
    case QrCodeItem::High:
      return QR_ECLEVEL_H;
  }
  // Reached only by a value outside the enum, which falls back to medium.
  return QR_ECLEVEL_M;
}
}  // namespace

std::vector<std::vector<bool>> qrModules(const QString& text, QrCodeItem::ErrorCorrection level) {
  std::vector<std::vector<bool>> grid;
  const QByteArray utf8 = text.toUtf8();
  if (utf8.isEmpty()) return grid;
  // Version 0 lets libqrencode pick the smallest symbol that holds the text. It returns null on
  // failure, for example when the text is too long for the level.
  QRcode* code = QRcode_encodeString8bit(utf8.constData(), 0, levelOf(level));
  if (code == nullptr) return grid;
  const int n = code->width;
  grid.assign(static_cast<size_t>(n), std::vector<bool>(static_cast<size_t>(n), false));
  // The data is one byte per module, row by row. Only the lowest bit says dark; the higher bits
  // describe the module's role and must be masked off.
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) grid[y][x] = (code->data[y * n + x] & 1) != 0;
  // The library allocated the code, so it is freed here once the grid holds its own copy.
  QRcode_free(code);
  return grid;
}

QrCodeItem::QrCodeItem(QQuickItem* parent) : QQuickPaintedItem(parent) {}

void QrCodeItem::encode() {
  grid_ = qrModules(text_, level_);
  // Also stands for the correction level and the module count, which share this signal.
  emit textChanged();
  update();
}

void QrCodeItem::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  encode();
}

void QrCodeItem::setErrorCorrection(ErrorCorrection level) {
  if (level == level_) return;
  level_ = level;
  encode();
}

void QrCodeItem::setColour(const QColor& colour) {
  if (colour == colour_) return;
  colour_ = colour;
  emit looksChanged();
  update();
}

void QrCodeItem::setDots(bool dots) {
  if (dots == dots_) return;
  dots_ = dots;
  // Round shapes are smoothed; squares keep sharp module edges for the scanner.
  setAntialiasing(dots);
  emit looksChanged();
  update();
}

void QrCodeItem::setQuietZone(int modules) {
  // Clamped before the comparison, so a negative value on a zone of 0 counts as no change.
  modules = std::max(0, modules);
  if (modules == quietZone_) return;
  quietZone_ = modules;
  emit looksChanged();
  update();
}

void QrCodeItem::paint(QPainter* painter) {
  const QRectF box = boundingRect();
  painter->fillRect(box, Qt::white);
  const int n = moduleCount();
  if (n == 0) return;
  const qreal side = std::min(box.width(), box.height());
  // The quiet zone takes its share of the side: 25 modules with a zone of 2 on a side of 290 make
  // 29 cells of 10, and the code starts 20 in from the edge of the centred square.
  const qreal cell = side / (n + 2 * quietZone_);
  const QPointF origin((box.width() - side) / 2 + quietZone_ * cell,
                       (box.height() - side) / 2 + quietZone_ * cell);
  painter->setRenderHint(QPainter::Antialiasing, dots_);
  painter->setPen(Qt::NoPen);
  painter->setBrush(colour_);
  // Each square is drawn half a unit too large, so neighbours overlap and no white hairlines show
  // where cells fall on fractions of a pixel.
  if (!dots_) {
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x)
        if (grid_[y][x])
          painter->drawRect(
              QRectF(origin.x() + x * cell, origin.y() + y * cell, cell + 0.5, cell + 0.5));
    return;
  }
  // The three 7 x 7 corner patterns; the bottom right corner has none. Their modules are left out
  // of the dots because they are drawn as whole shapes below.
  auto inFinder = [n](int x, int y) {
    return (x < 7 && y < 7) || (x >= n - 7 && y < 7) || (x < 7 && y >= n - 7);
  };
  // Data modules as dots.
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x)
      if (grid_[y][x] && !inFinder(x, y))
        painter->drawEllipse(QRectF(origin.x() + x * cell + cell * 0.06,
                                    origin.y() + y * cell + cell * 0.06, cell * 0.88, cell * 0.88));
  // Finder patterns as rings around a dot.
  for (const QPoint corner : {QPoint(0, 0), QPoint(n - 7, 0), QPoint(0, n - 7)}) {
    const QRectF outer(origin.x() + corner.x() * cell, origin.y() + corner.y() * cell, 7 * cell,
                       7 * cell);
    // The path's default odd-even fill turns the inner ellipse into a hole, leaving a ring one
    // cell thick.
    QPainterPath ring;
    ring.addEllipse(outer);
    ring.addEllipse(outer.adjusted(cell, cell, -cell, -cell));
    painter->drawPath(ring);
    // Two cells in from each side of seven leaves a dot three cells wide.
    painter->drawEllipse(outer.adjusted(2 * cell, 2 * cell, -2 * cell, -2 * cell));
  }
}

}  // namespace velmora::common
