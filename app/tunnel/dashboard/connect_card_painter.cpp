/*
 * Paints the card from a cached scene image, so that painting itself never reads a file. A
 * property change emits `changed`, whose handler reloads the scene if needed and schedules a
 * repaint; a change of size reloads it too. reloadScene renders an SVG at the exact device pixel
 * size of the inner area but keeps a bitmap in its own size, and paintSurface therefore draws the
 * two differently. The halos, the gradient, the surface and the focus ring all take their outline
 * from archPath.
 */
#include "app/tunnel/dashboard/connect_card_painter.h"

#include <QImageReader>
#include <QPainter>
#include <QQuickWindow>
#include <QSvgRenderer>
#include <algorithm>
#include <cmath>

namespace velmora::dashboard {

namespace {

QString localPath(const QUrl& url) {
  if (url.isLocalFile()) return url.toLocalFile();
  // The image readers take resource paths, not URLs: "qrc:/art/a.svg" becomes ":/art/a.svg".
  if (url.scheme() == QLatin1String("qrc")) return QLatin1Char(':') + url.path();
  return url.toString();
}

// Soft edge as a few widening, fading copies of the path.
void paintHalo(QPainter* p, const QRectF& box, qreal top, qreal bottom, const QColor& colour,
               qreal blur, qreal spread, qreal dy) {
  if (colour.alpha() == 0 || blur < 0) return;
  constexpr int kSteps = 6;
  // Goes from the widest copy to the narrowest, and their overlap builds up the density towards
  // the card. With blur 30 and spread 1, `grow` runs from 1 + 30 * 6 / 12 = 16 down to 3.5. Each
  // copy has 2/7 of the colour's alpha, so under all six an opaque colour reaches about 87
  // percent.
  for (int i = kSteps - 1; i >= 0; --i) {
    const qreal grow = spread + blur * (i + 1) / (2.0 * kSteps);
    QColor c = colour;
    c.setAlphaF(colour.alphaF() * 2.0 / (kSteps + 1));
    const QRectF r = box.adjusted(-grow, -grow + dy, grow, grow + dy);
    p->fillPath(ConnectCardPainter::archPath(r, top + grow, bottom + grow), c);
  }
}

}  // namespace

ConnectCardPainter::ConnectCardPainter(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
  // Most properties are bound straight to members and have no setter, so this signal is the one
  // place to react to them. Margin, padding and layers affect the cached image as well.
  connect(this, &ConnectCardPainter::changed, this, [this] {
    reloadScene();
    update();
  });
  connect(this, &QQuickItem::widthChanged, this, &ConnectCardPainter::reloadScene);
  connect(this, &QQuickItem::heightChanged, this, &ConnectCardPainter::reloadScene);
}

QPainterPath ConnectCardPainter::archPath(const QRectF& box, qreal top, qreal bottom) {
  // Limits the radius to half the shorter side, so that arcs cannot overlap: 120 in a box of 200
  // by 100 becomes 50.
  const qreal t = std::clamp(top, 0.0, std::min(box.width(), box.height()) / 2);
  const qreal b = std::clamp(bottom, 0.0, std::min(box.width(), box.height()) / 2);
  QPainterPath path;
  path.moveTo(box.left() + t, box.top());
  path.lineTo(box.right() - t, box.top());
  // Qt measures angles counter-clockwise from three o'clock, so each sweep of -90 turns a corner
  // clockwise, in the direction of the lines.
  path.arcTo(QRectF(box.right() - 2 * t, box.top(), 2 * t, 2 * t), 90, -90);
  path.lineTo(box.right(), box.bottom() - b);
  path.arcTo(QRectF(box.right() - 2 * b, box.bottom() - 2 * b, 2 * b, 2 * b), 0, -90);
  path.lineTo(box.left() + b, box.bottom());
  path.arcTo(QRectF(box.left(), box.bottom() - 2 * b, 2 * b, 2 * b), 270, -90);
  path.lineTo(box.left(), box.top() + t);
  path.arcTo(QRectF(box.left(), box.top(), 2 * t, 2 * t), 180, -90);
  path.closeSubpath();
  return path;
}

void ConnectCardPainter::setScene(const QUrl& url) {
  if (url == scene_) return;
  scene_ = url;
  // Forgetting the size forces a reload; otherwise an unchanged size would keep the previous
  // scene's image.
  sceneSize_ = {};
  // Loaded before the signal, so that listeners reading sceneLoaded see the new state.
  reloadScene();
  emit changed();
}

void ConnectCardPainter::reloadScene() {
  const qreal dpr = window() ? window()->devicePixelRatio() : 1.0;
  const qreal innerW = width() - 2 * (margin_ + padding_);
  const qreal innerH = height() - 2 * (margin_ + padding_);
  // Rounded up to whole device pixels: 290.4 at a ratio of 1.5 is 435.6 and gives 436. The minimum
  // of 1 avoids a null image while the item has no size.
  const QSize want(std::max(1, int(std::ceil(innerW * dpr))),
                   std::max(1, int(std::ceil(innerH * dpr))));
  // An item that does not draw the surface holds no image, which spares memory in a stack of
  // items.
  if (scene_.isEmpty() || !(layers_ & Surface)) {
    sceneImage_ = {};
    sceneSize_ = {};
    return;
  }
  // A failed load leaves a null image, so it is tried again on the next change.
  if (want == sceneSize_ && !sceneImage_.isNull()) return;
  sceneSize_ = want;
  const QString path = localPath(scene_);
  if (path.endsWith(QLatin1String(".svg"))) {
    QSvgRenderer renderer(path);
    if (!renderer.isValid()) {
      sceneImage_ = {};
      return;
    }
    // Cover the card, anchored at the middle of the right edge.
    const QSizeF natural = renderer.defaultSize();
    // The larger ratio covers both directions. A 400 by 200 drawing for 600 by 600 is scaled by 3
    // to 1200 by 600 and starts at x = -600, so its left half is cut off.
    const qreal scale = std::max(want.width() / natural.width(), want.height() / natural.height());
    QImage image(want, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QSizeF drawn = natural * scale;
    renderer.render(&p, QRectF(want.width() - drawn.width(), (want.height() - drawn.height()) / 2,
                               drawn.width(), drawn.height()));
    sceneImage_ = image;
  } else {
    QImageReader reader(path);
    sceneImage_ = reader.read();
  }
  update();
}

void ConnectCardPainter::paint(QPainter* painter) {
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF card(margin_, margin_, width() - 2 * margin_, height() - 2 * margin_);
  if (card.width() <= 0 || card.height() <= 0) return;

  if (layers_ & Shadow) {
    paintHalo(painter, card, topRadius_, bottomRadius_, shadowColor_, shadowBlur_, shadowSpread_,
              shadowOffset_);
  }
  if (layers_ & Glow)
    paintHalo(painter, card, topRadius_, bottomRadius_, glowColor_, glowBlur_, glowSpread_, 0);
  if (layers_ & Gradient) {
    QLinearGradient gradient(card.topLeft(), card.bottomRight());
    gradient.setColorAt(0, stop0_);
    gradient.setColorAt(0.5, stop1_);
    gradient.setColorAt(1, stop2_);
    painter->fillPath(archPath(card, topRadius_, bottomRadius_), gradient);
  }
  if (layers_ & Surface) paintSurface(painter, card);
  if ((layers_ & Focus) && focusColor_.alpha() > 0) {
    constexpr qreal kGap = 3, kWidth = 2;
    // The pen is centred on its path, so a path 4 outside the card gives a ring from 3 to 5. The
    // margin must be at least 5 for it to fit in the item. The radii grow by the same 4 to keep
    // the gap even.
    const qreal out = kGap + kWidth / 2;
    painter->strokePath(
        archPath(card.adjusted(-out, -out, out, out), topRadius_ + out, bottomRadius_ + out),
        QPen(focusColor_, kWidth));
  }
}

void ConnectCardPainter::paintSurface(QPainter* painter, const QRectF& card) {
  const QRectF inner = card.adjusted(padding_, padding_, -padding_, -padding_);
  // Reducing the radii by the padding keeps both arches concentric: 120 with padding 5 gives 115.
  const QPainterPath innerPath = archPath(inner, std::max<qreal>(0, topRadius_ - padding_),
                                          std::max<qreal>(0, bottomRadius_ - padding_));
  painter->fillPath(innerPath, surface_);
  if (!sceneImage_.isNull()) {
    // Save and restore confine the clip to the scene; otherwise it would cut off the focus ring,
    // which lies outside this path.
    painter->save();
    painter->setClipPath(innerPath);
    // The SVG image was already cropped for this area, so it is simply fitted to it.
    if (sceneSize_.isValid() && localPath(scene_).endsWith(QLatin1String(".svg"))) {
      painter->drawImage(inner, sceneImage_);
    } else {
      // A bitmap is scaled to cover only now, anchored at the right edge like the SVG; the clip
      // removes what sticks out.
      const QSizeF natural = sceneImage_.size();
      const qreal scale =
          std::max(inner.width() / natural.width(), inner.height() / natural.height());
      const QSizeF drawn = natural * scale;
      painter->drawImage(
          QRectF(inner.right() - drawn.width(), inner.center().y() - drawn.height() / 2,
                 drawn.width(), drawn.height()),
          sceneImage_);
    }
    painter->restore();
  }
}

}  // namespace velmora::dashboard
