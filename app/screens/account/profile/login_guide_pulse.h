// The ring of 16 short arcs drawn around the guest avatar while the login guide shows: it turns
// and shimmers with its animation value (0 to 1).
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QColor>
#include <QQuickPaintedItem>
#include <QRectF>
#include <vector>

namespace velmora::account {

struct PulseArc {
  QRectF bounds;     // the square the arc's circle is inscribed in
  qreal startAngle;  // radians, clockwise from the positive x axis (y pointing down)
  qreal sweepAngle;  // radians, clockwise
  QColor colour;     // with its opacity as alpha
};

class LoginGuidePulse : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(qreal value READ value WRITE setValue NOTIFY valueChanged)

 public:
  static constexpr int kArcCount = 16;
  static constexpr qreal kStrokeWidth = 2.5;
  static constexpr qreal kPi = 3.14159;

  explicit LoginGuidePulse(QQuickItem* parent = nullptr);

  // The arcs of a w x h canvas at animation value v.
  static std::vector<PulseArc> arcs(qreal w, qreal h, qreal v);
  static const std::vector<QColor>& palette();

  qreal value() const { return value_; }
  void setValue(qreal v);
  void paint(QPainter* painter) override;

 signals:
  void valueChanged();

 private:
  qreal value_ = 0;
};

}  // namespace velmora::account
