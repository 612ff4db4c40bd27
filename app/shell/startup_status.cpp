/*
 * Keeps one start-up status for the whole process: C++ setters change it, QML reads the same
 * object, and one signal announces changes to all its properties.
 */
#include "app/shell/startup_status.h"

#include <QQmlEngine>

namespace velmora::shell {

StartupStatus* StartupStatus::instance() {
  static StartupStatus* status = new StartupStatus();
  return status;
}

StartupStatus* StartupStatus::create(QQmlEngine*, QJSEngine*) {
  // Without this the QML engine would own the shared object and delete it.
  QQmlEngine::setObjectOwnership(instance(), QQmlEngine::CppOwnership);
  return instance();
}

void StartupStatus::setConnected(const QString& host) {
  state_ = QStringLiteral("connected");
  endpointHost_ = host;
  failureReason_.clear();
  emit changed();
}

void StartupStatus::setFailed(const QString& reason) {
  state_ = QStringLiteral("failed");
  failureReason_ = reason;
  emit changed();
}

}  // namespace velmora::shell
