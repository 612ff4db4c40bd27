// The dashboard's view rules for QML: the connect card's size, the control box's height, the pose
// decode width and the latency badge of a tally.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QQmlEngine>

namespace velmora::dashboard {

class DashboardRules : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  enum BadgeKindValue { BadgeWaiting, BadgeUnreachable, BadgeSlow, BadgeGood };
  Q_ENUM(BadgeKindValue)
  enum TunnelTextValue {
    TextConnect,
    TextDisconnect,
    TextConnected,
    TextConnecting,
    TextDisconnecting,
    TextDisconnected
  };
  Q_ENUM(TunnelTextValue)
  enum LogLevelValue { LogError, LogWarning, LogDebug, LogPlain };
  Q_ENUM(LogLevelValue)

  using QObject::QObject;

  Q_INVOKABLE static double controlBoxHeight(double screenHeight);
  // A negative or non-finite limit counts as unbounded.
  Q_INVOKABLE static double connectCardSize(double maxWidth, double maxHeight, double screenWidth,
                                            double screenHeight, bool desktop, double scaled56);
  // 0 for no limit.
  Q_INVOKABLE static int poseCacheWidth(double maxWidth, double maxHeight, double ratio);
  // `best` below 0 means none.
  Q_INVOKABLE static int badgeKind(int total, int done, double best);
  Q_INVOKABLE static QString badgeText(int total, int done, double best);
};

}  // namespace velmora::dashboard
