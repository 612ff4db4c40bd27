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

  static bool allow(const QString& key, int64_t intervalMs = kDefaultIntervalMs);
  // Forgets every key (tests).
  static void reset();

  Q_INVOKABLE bool allowTap(const QString& key, int intervalMs = kDefaultIntervalMs) const {
    return allow(key, intervalMs);
  }

 private:
  using QObject::QObject;
};

}  // namespace velmora::common
