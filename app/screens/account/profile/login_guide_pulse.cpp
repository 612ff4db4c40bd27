/*
 * Computes the ring's arcs as plain data from the item's size and animation value, then paints
 * them. A new value schedules a repaint, and paint rebuilds the whole set from it, so no arc state
 * survives between frames.
 */
#include "app/screens/account/profile/login_guide_pulse.h"

#include <QPainter>
#include <QPen>
#include <cmath>

namespace velmora::account {

LoginGuidePulse::LoginGuidePulse(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
}

const std::vector<QColor>& LoginGuidePulse::palette() {
  static const std::vector<QColor> colours{QColor(0x00, 0x4E, 0x56), QColor(0x06, 0x3C, 0x43),
                                           QColor(0x00, 0x7E, 0x83), QColor(0x38, 0xC7, 0xC1),
                                           QColor(0x79, 0xD7, 0xCC), QColor(0xA7, 0xE8, 0xDE)};
  return colours;
}

std::vector<PulseArc> LoginGuidePulse::arcs(qreal w, qreal h, qreal v) {
  const QPointF c(w / 2, h / 2);
  const qreal r = w / 2 - 4;
  const QRectF bounds(c.x() - r, c.y() - r, 2 * r, 2 * r);
  std::vector<PulseArc> out;
  out.reserve(kArcCount);
  for (int j = 0; j < kArcCount; ++j) {
    // The phase runs from 0 up to 1 and wraps: arc 4 at value 0.9 gives 1.15, so 0.15 and an
    // opacity of 0.745. A negative value leaves fmod negative, hence the shift below.
    qreal phase = std::fmod(qreal(j) / kArcCount + v, 1.0);
    if (phase < 0) phase += 1.0;
    QColor colour = palette()[j % palette().size()];
    colour.setAlphaF(float(std::clamp(0.7 + 0.3 * phase, 0.0, 1.0)));
    // Sixteen steps of 0.39 make 6.24 radians, nearly a full circle; the value adds one whole turn
    // from 0 to 1.
    out.push_back(PulseArc{bounds, j * 0.39 + v * 2 * kPi, 0.15, colour});
  }
  return out;
}

void LoginGuidePulse::setValue(qreal v) {
  if (v == value_) return;
  value_ = v;
  emit valueChanged();
  update();
}

void LoginGuidePulse::paint(QPainter* painter) {
  painter->setRenderHint(QPainter::Antialiasing);
  for (const PulseArc& arc : arcs(width(), height(), value_)) {
    QPen pen(arc.colour, kStrokeWidth);
    pen.setCapStyle(Qt::RoundCap);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    // QPainter counts sixteenths of a degree, counter-clockwise.
    const int start = int(std::lround(-arc.startAngle * 180 / M_PI * 16));
    const int span = int(std::lround(-arc.sweepAngle * 180 / M_PI * 16));
    painter->drawArc(arc.bounds, start, span);
  }
}

}  // namespace velmora::account
