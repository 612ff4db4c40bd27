// What the first page shows about the app's start: whether the service was found and where.
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace velmora::shell {

class StartupStatus : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  // "starting", "connected" or "failed".
  Q_PROPERTY(QString state READ state NOTIFY changed)
  // The host of the service's endpoint once connected.
  Q_PROPERTY(QString endpointHost READ endpointHost NOTIFY changed)
  // The discovery failure reason when it failed ("serverUnreachable", "noNetwork", ...).
  Q_PROPERTY(QString failureReason READ failureReason NOTIFY changed)

 public:
  static StartupStatus* instance();
  static StartupStatus* create(QQmlEngine*, QJSEngine*);

  QString state() const { return state_; }
  QString endpointHost() const { return endpointHost_; }
  QString failureReason() const { return failureReason_; }

  void setConnected(const QString& host);
  void setFailed(const QString& reason);

 signals:
  void changed();

 private:
  explicit StartupStatus(QObject* parent = nullptr) : QObject(parent) {}
  QString state_ = QStringLiteral("starting");
  QString endpointHost_;
  QString failureReason_;
};

}  // namespace velmora::shell
