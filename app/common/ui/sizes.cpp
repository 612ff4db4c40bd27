/*
 * Makes Sizes a process-wide object that QML engines share, and relays each change of the screen
 * metrics as its own changed signal.
 */
#include "app/common/ui/sizes.h"

#include <QJSEngine>

namespace velmora::common {

Sizes::Sizes(QObject* parent) : QObject(parent) {
  connect(ScreenMetricsSource::instance(), &ScreenMetricsSource::changed, this, &Sizes::changed);
}

Sizes* Sizes::instance() {
  static Sizes* sizes = new Sizes;  // process-wide, like the metrics it follows
  return sizes;
}

Sizes* Sizes::create(QQmlEngine*, QJSEngine*) {
  auto* sizes = instance();
  // Without this the engine would own the singleton it got from create and delete it on shutdown,
  // leaving instance() with a dangling pointer.
  QJSEngine::setObjectOwnership(sizes, QJSEngine::CppOwnership);
  return sizes;
}

}  // namespace velmora::common
