/*
 * Loads a picture when its source changes and paints it stretched over the whole item, clipped to
 * rounded corners. The loader is static and keeps no state, so other controls can decode through
 * it at their own size.
 */
#include "app/common/controls/rounded_image.h"

#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

namespace velmora::common {

RoundedImage::RoundedImage(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
}

QImage RoundedImage::load(const QUrl& url, const QSize& scaledSize) {
  QString path;
  if (url.isLocalFile()) {
    path = url.toLocalFile();
  } else if (url.scheme() == QLatin1String("qrc")) {
    // QImageReader takes resource paths with a leading colon: qrc:/a/b.png becomes :/a/b.png.
    path = QLatin1Char(':') + url.path();
  } else {
    path = url.toString();
  }
  QImageReader reader(path);
  // The default QSize is invalid, which leaves the picture at its own size.
  if (scaledSize.isValid()) reader.setScaledSize(scaledSize);
  return reader.read();
}

void RoundedImage::setSource(const QUrl& url) {
  if (url == source_) return;
  source_ = url;
  image_ = load(url, QSize(256, 256));
  emit changed();
  update();
}

void RoundedImage::setRadius(qreal r) {
  if (r == radius_) return;
  radius_ = r;
  emit changed();
  update();
}

void RoundedImage::paint(QPainter* painter) {
  if (image_.isNull()) return;
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  QPainterPath clip;
  clip.addRoundedRect(QRectF(0, 0, width(), height()), radius_, radius_);
  painter->setClipPath(clip);
  painter->drawImage(QRectF(0, 0, width(), height()), image_);
}

}  // namespace velmora::common
