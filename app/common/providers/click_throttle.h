// Keeps a button from running its action twice on a double tap: per key, a tap is let through
// only when the interval has passed since the last tap that was let through. Measured on the
// monotonic clock, so a change of the wall clock neither blocks nor frees a key.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <cstdint>

namespace velmora::common {

class ClickThrottle : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  static constexpr int64_t kDefaultIntervalMs = 500;

  static ClickThrottle* create(QQmlEngine*, QJSEngine*);

  // True when the tap for `key` may run (QML: ClickThrottle.allow("login_button", 500)).
  Q_INVOKABLE static bool allow(const QString& key, qint64 intervalMs = kDefaultIntervalMs);
  // Forgets every key (tests).
  static void reset();

 private:
  using QObject::QObject;
};

}  // namespace velmora::common
