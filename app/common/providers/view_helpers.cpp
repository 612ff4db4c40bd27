#include "app/common/providers/view_helpers.h"

#include <QMetaObject>

#include "app/common/providers/provider_lookup.h"

namespace velmora::common {

bool looksLikeEmail(const QString& text) { return text.contains(QLatin1Char('@')); }

bool isOutsideTestEnvironment() { return !qEnvironmentVariableIsSet(kTestRunVariable); }

bool dismissDialog(QObject* context) {
  for (QObject* node = context; node; node = viewParent(node)) {
    if (node->inherits("QQuickPopup")) return QMetaObject::invokeMethod(node, "close");
    // A popup draws its content in an item of its own, which the popup owns.
    QObject* owner = node->parent();
    if (owner && owner != viewParent(node) && owner->inherits("QQuickPopup"))
      return QMetaObject::invokeMethod(owner, "close");
  }
  return false;
}

}  // namespace velmora::common
