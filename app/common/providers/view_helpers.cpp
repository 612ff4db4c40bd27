#include "app/common/providers/view_helpers.h"

#include <QFile>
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

namespace {
// The qrc address of a resource when the app carries it, else "".
QString presentResource(const QString& path) {
  return QFile::exists(QLatin1Char(':') + path) ? QStringLiteral("qrc:") + path : QString();
}
}  // namespace

QString noticeBellUrl() {
  static const QString url =
      presentResource(QStringLiteral("/qt/qml/Velmora/Community/NoticeBell.qml"));
  return url;
}

QString shareBonusSheetUrl() {
  static const QString url =
      presentResource(QStringLiteral("/qt/qml/Velmora/Community/ShareBonusSheet.qml"));
  return url;
}

}  // namespace velmora::common
