// The pull-to-refresh indicator's logo: the picture clipped to a circle, scaled and turned about
// its centre, over soft glow rings (colour, offset, blur and spread each), painted without
// shader effects so it draws on every scene graph back end.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QImage>
#include <QQuickPaintedItem>
#include <QUrl>
#include <QVariantList>

namespace velmora::common {

class LogoBubble : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY changed)
  Q_PROPERTY(qreal logoSize READ logoSize WRITE setLogoSize NOTIFY changed)
  Q_PROPERTY(qreal logoScale READ logoScale WRITE setLogoScale NOTIFY changed)
  Q_PROPERTY(qreal logoRotation READ logoRotation WRITE setLogoRotation NOTIFY changed)
  Q_PROPERTY(QVariantList glows READ glows WRITE setGlows NOTIFY changed)
  Q_PROPERTY(bool imageLoaded READ imageLoaded NOTIFY changed)

 public:
  explicit LogoBubble(QQuickItem* parent = nullptr);

  QUrl source() const { return source_; }
  void setSource(const QUrl& url);
  qreal logoSize() const { return logoSize_; }
  void setLogoSize(qreal v);
  qreal logoScale() const { return scale_; }
  void setLogoScale(qreal v);
  qreal logoRotation() const { return rotation_; }
  void setLogoRotation(qreal radians);
  QVariantList glows() const { return glows_; }
  void setGlows(const QVariantList& glows);
  bool imageLoaded() const { return !image_.isNull(); }

  void paint(QPainter* painter) override;

 signals:
  void changed();

 private:
  QUrl source_;
  QImage image_;
  qreal logoSize_ = 44;
  qreal scale_ = 1;
  qreal rotation_ = 0;
  QVariantList glows_;
};

}  // namespace velmora::common
