// The entrance and form-step animations of the account, orders and devices screens: one
// controller per screen and the fade and slide derived from it.
//   Standard (500 ms): fade 0..1 over 0-0.6 (ease-out), slide up from a fifth of the child's
//                      height over 0.2-0.8 (ease-out-cubic).
//   Long (800 ms):     fade 0..1 over 0-0.6 (ease-out), no slide of its own.
//   Step (600 ms):     fade 0..1 over the whole run (ease-out), slide in from one child width to
//                      the right (ease-out-cubic); run forward into a form's second step and in
//                      reverse out of it.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>

#include "app/common/controls/curves.h"

namespace velmora::common {

class EntranceAnimation : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(Kind kind READ kind WRITE setKind NOTIFY changed)
  Q_PROPERTY(int duration READ duration NOTIFY changed)
  Q_PROPERTY(qreal value READ value WRITE setValue NOTIFY changed)
  Q_PROPERTY(qreal fade READ fade NOTIFY changed)
  Q_PROPERTY(qreal slideX READ slideX NOTIFY changed)
  Q_PROPERTY(qreal slideY READ slideY NOTIFY changed)
  Q_PROPERTY(bool running READ running NOTIFY changed)

 public:
  enum Kind { Standard, Long, Step };
  Q_ENUM(Kind)

  explicit EntranceAnimation(QObject* parent = nullptr);

  Kind kind() const { return kind_; }
  void setKind(Kind kind);
  int duration() const { return durationFor(kind_); }
  static int durationFor(Kind kind);

  qreal value() const { return driver_.value(); }
  void setValue(qreal value);
  bool running() const { return driver_.isRunning(); }

  // The derived values at a controller value.
  static qreal fadeAt(Kind kind, qreal t);
  static qreal slideXAt(Kind kind, qreal t);  // fraction of the child's width
  static qreal slideYAt(Kind kind, qreal t);  // fraction of the child's height
  qreal fade() const { return fadeAt(kind_, value()); }
  qreal slideX() const { return slideXAt(kind_, value()); }
  qreal slideY() const { return slideYAt(kind_, value()); }

  Q_INVOKABLE void forward();
  Q_INVOKABLE void reverse();
  Q_INVOKABLE void stop();

 signals:
  void changed();
  void finished();

 private:
  Kind kind_ = Standard;
  ProgressDriver driver_;
};

}  // namespace velmora::common
