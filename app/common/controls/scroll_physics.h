// How the app's lists scroll. The app uses one behaviour everywhere (stop at the ends, no
// scroll decoration); lists inside a pull-to-refresh may always be dragged, also when short;
// PassThrough defers to whatever the enclosing list would do.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>

namespace velmora::common {
namespace scroll_physics {
Q_NAMESPACE
QML_NAMED_ELEMENT(ScrollPhysics)
enum ScrollPhysics { Platform, AlwaysScrollable, PassThrough };
Q_ENUM_NS(ScrollPhysics)
}  // namespace scroll_physics
using ScrollPhysics = scroll_physics::ScrollPhysics;
}  // namespace velmora::common
