// A picture drawn inside a rounded rectangle (the page header's logo), fitted to the item and
// clipped without shader effects.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QImage>
#include <QQuickPaintedItem>
#include <QUrl>

namespace velmora::common {

class RoundedImage : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY changed)
  Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY changed)
  Q_PROPERTY(bool loaded READ loaded NOTIFY changed)

 public:
  explicit RoundedImage(QQuickItem* parent = nullptr);
  QUrl source() const { return source_; }
  void setSource(const QUrl& url);
  qreal radius() const { return radius_; }
  void setRadius(qreal r);
  bool loaded() const { return !image_.isNull(); }
  void paint(QPainter* painter) override;

  // Reads a local file or resource URL into an image (null when it cannot be read).
  static QImage load(const QUrl& url, const QSize& scaledSize = {});

 signals:
  void changed();

 private:
  QUrl source_;
  QImage image_;
  qreal radius_ = 0;
};

}  // namespace velmora::common
