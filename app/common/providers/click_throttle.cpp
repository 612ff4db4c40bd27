/*
 * Keeps one process-wide map from key to the monotonic time of its last allowed tap.
 */
#include "app/common/providers/click_throttle.h"

#include <QHash>
#include <QJSEngine>

#include "app/common/time/clock.h"

namespace velmora::common {
namespace {
QHash<QString, int64_t>& lastAllowed() {
  static QHash<QString, int64_t> map;  // entries are never removed
  return map;
}
}  // namespace

ClickThrottle* ClickThrottle::create(QQmlEngine*, QJSEngine*) { return new ClickThrottle; }

bool ClickThrottle::allow(const QString& key, qint64 intervalMs) {
  const int64_t now = TimeSource::clock().monotonicMillis();
  auto& map = lastAllowed();
  auto it = map.constFind(key);
  // A refused tap leaves the stored time alone: with 500 ms, taps at 1000, 1300 and 1500 give
  // true, false, true.
  if (it != map.constEnd() && now - *it < intervalMs) return false;
  map.insert(key, now);
  return true;
}

void ClickThrottle::reset() { lastAllowed().clear(); }

}  // namespace velmora::common
