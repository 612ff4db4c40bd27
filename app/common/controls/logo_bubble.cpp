/*
 * Paints a round logo over soft coloured glows. The setters store a value, emit the shared changed
 * signal and schedule a repaint, and paint then rebuilds the whole look from the stored fields.
 * The picture is decoded in setSource rather than in paint, so scaling and turning it frame by
 * frame costs no decoding.
 */
#include "app/common/controls/logo_bubble.h"

#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QVariantMap>
#include <cmath>

#include "app/common/controls/rounded_image.h"

namespace velmora::common {

LogoBubble::LogoBubble(QQuickItem* parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

void LogoBubble::setSource(const QUrl& url) {
  if (url == source_) return;
  source_ = url;
  image_ = RoundedImage::load(url, QSize(512, 512));  // decoded once at 512 x 512
  emit changed();
  update();
}

void LogoBubble::setLogoSize(qreal v) {
  if (v == logoSize_) return;
  logoSize_ = v;
  emit changed();
  update();
}

void LogoBubble::setLogoScale(qreal v) {
  if (v == scale_) return;
  scale_ = v;
  emit changed();
  update();
}

void LogoBubble::setLogoRotation(qreal radians) {
  if (radians == rotation_) return;
  rotation_ = radians;
  emit changed();
  update();
}

void LogoBubble::setGlows(const QVariantList& glows) {
  // The list is not compared with the old one, so even an equal list notifies and repaints.
  glows_ = glows;
  emit changed();
  update();
}

void LogoBubble::paint(QPainter* painter) {
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  const qreal radius = logoSize_ / 2;
  // Everything is drawn about the centre, scaled as a whole; only the picture turns.
  painter->translate(width() / 2, height() / 2);
  painter->scale(scale_, scale_);
  const QPointF centre(0, 0);

  // Glows: a ring of the glow colour that fades out over the blur distance, drawn outside the
  // circle only (the shadows are not filled).
  for (const QVariant& v : glows_) {
    const QVariantMap g = v.toMap();
    QColor colour = g.value(QStringLiteral("colour")).value<QColor>();
    const qreal blur = g.value(QStringLiteral("blur")).toReal();
    const qreal spread = g.value(QStringLiteral("spread")).toReal();
    const QPointF c = centre + QPointF(g.value(QStringLiteral("dx")).toReal(),
                                       g.value(QStringLiteral("dy")).toReal());
    const qreal inner = radius + spread;
    const qreal outer = inner + blur;
    // A strongly negative spread can leave no circle at all; outer must be positive because it is
    // the gradient's radius and the divisor below.
    if (outer <= 0 || colour.alpha() == 0) continue;
    QRadialGradient gradient(c, outer);
    QColor clear = colour;
    clear.setAlpha(0);
    // The colour stays full up to half the blur inside the inner edge, then fades to clear at
    // outer. With radius 22, spread 2 and blur 20, inner is 24, outer is 44 and start is 14 / 44,
    // about 0.32.
    const qreal start = std::max<qreal>(0, (inner - blur / 2) / outer);
    gradient.setColorAt(0, colour);
    gradient.setColorAt(start, colour);
    gradient.setColorAt(1, clear);
    QPainterPath ring;
    ring.addEllipse(c, outer, outer);
    QPainterPath hole;
    hole.addEllipse(centre, radius, radius);
    // The hole stays on the logo's centre while the ring follows its offset, so a shifted glow
    // shows wider on one side.
    painter->fillPath(ring.subtracted(hole), gradient);
  }

  if (image_.isNull()) return;
  painter->save();
  // QPainter turns in degrees, while the property is in radians. The save and restore keep the
  // turn and the clip to the picture.
  painter->rotate(rotation_ * 180 / M_PI);
  QPainterPath clip;
  clip.addEllipse(QPointF(0, 0), radius, radius);
  painter->setClipPath(clip);
  // Fitted inside the circle's square.
  const QSizeF fitted =
      QSizeF(image_.size()).scaled(QSizeF(2 * radius, 2 * radius), Qt::KeepAspectRatio);
  painter->drawImage(QRectF(QPointF(-fitted.width() / 2, -fitted.height() / 2), fitted), image_);
  painter->restore();
}

}  // namespace velmora::common
