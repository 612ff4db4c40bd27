#include "app/common/providers/view_helpers.h"

#include <QMetaObject>

#include "app/common/providers/provider_lookup.h"

namespace velmora::common {

bool looksLikeEmail(const QString& text) { return text.contains(QLatin1Char('@')); }

bool isOutsideTestEnvironment() { return !qEnvironmentVariableIsSet(kTestRunVariable); }

bool dismissDialog(QObject* context) {
  for (QObject* node = context; node; node = viewParent(node)) {
    if (node->inherits("QQuickPopup")) {
      return QMetaObject::invokeMethod(node, "close");
    }
    // The item that carries a popup's content is owned by the popup.
    if (node->parent() && node->parent()->inherits("QQuickPopup") && node->inherits("QQuickItem") &&
        !qobject_cast<QObject*>(node)->inherits("QQuickPopup")) {
      if (viewParent(node) != node->parent()) {
        return QMetaObject::invokeMethod(node->parent(), "close");
      }
    }
  }
  return false;
}

}  // namespace velmora::common
