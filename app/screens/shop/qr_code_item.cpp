/*
 * Encodes a text as a QR code once and paints it from the stored modules. setText runs qrModules
 * and asks for a repaint; paint scales the modules to the item and centres them, leaving plain
 * white when encoding failed.
 */
#include "app/screens/shop/qr_code_item.h"

#include <qrencode.h>

#include <QPainter>

namespace velmora::shop {

QImage qrModules(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  // Version 0 lets the library pick the smallest size that fits.
  QRcode* code = QRcode_encodeString8bit(utf8.constData(), 0, QR_ECLEVEL_M);
  if (!code) return {};
  const int n = code->width;
  QImage image(n, n, QImage::Format_Mono);
  image.setColor(0, qRgb(255, 255, 255));
  image.setColor(1, qRgb(0, 0, 0));
  // The lowest bit of each byte is the module's colour.
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) image.setPixel(x, y, code->data[y * n + x] & 1 ? 1 : 0);
  QRcode_free(code);
  return image;
}

QrCodeItem::QrCodeItem(QQuickItem* parent) : QQuickPaintedItem(parent) { setText(QString()); }

void QrCodeItem::setText(const QString& text) {
  if (text == text_ && !modules_.isNull()) return;
  text_ = text;
  modules_ = qrModules(text_);
  emit textChanged();
  update();
}

void QrCodeItem::paint(QPainter* painter) {
  const QRectF box = boundingRect();
  painter->fillRect(box, Qt::white);
  if (modules_.isNull()) return;
  const int n = modules_.width() + 4;  // quiet zone of two modules each side
  const qreal side = std::min(box.width(), box.height());
  const qreal cell = side / n;
  // With 21 modules and a 250-pixel side, a cell is 250 / 25 = 10 and drawing starts 20 in.
  const QPointF origin((box.width() - side) / 2 + 2 * cell, (box.height() - side) / 2 + 2 * cell);
  painter->setPen(Qt::NoPen);
  painter->setBrush(Qt::black);
  // The extra half pixel closes hairline gaps between neighbours.
  for (int y = 0; y < modules_.height(); ++y)
    for (int x = 0; x < modules_.width(); ++x)
      if (modules_.pixelIndex(x, y) == 1)
        painter->drawRect(
            QRectF(origin.x() + x * cell, origin.y() + y * cell, cell + 0.5, cell + 0.5));
}

}  // namespace velmora::shop
