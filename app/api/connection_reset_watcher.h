// Decides when the pooled HTTP client must be replaced: when the tunnel comes up or goes down,
// when the set of network kinds changes (the VPN kind aside), and when the app comes back to the
// foreground. Bursts of triggers within one second cause one drop.
#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>
#include <set>
#include <vector>

#include "app/api/connectivity.h"

namespace velmora::api {

class ConnectionResetWatcher : public QObject {
  Q_OBJECT
 public:
  explicit ConnectionResetWatcher(QObject* parent = nullptr);
  ~ConnectionResetWatcher() override;

  static ConnectionResetWatcher& instance();

  // `provider` is the tunnel provider (any QObject with a `changed()` signal); `statusReader`
  // reads its status text. Watches `connectivity` (the app's watcher unless given) and the
  // application's state changes.
  void attach(QObject* provider, std::function<QString()> statusReader,
              Connectivity* connectivity = nullptr);
  void detach();

  // The inputs, callable directly (the app lifecycle of a non-Qt host, tests).
  void onConnectivityChanged(const std::vector<ConnectivityKind>& kinds);
  void onLifecycleChanged(AppLifecycleState state);

  int dropCount() const { return drops_; }

 public slots:
  void onTunnelChanged();

 private:
  void drop(const QString& reason);

  QPointer<QObject> provider_;
  std::function<QString()> statusReader_;
  std::optional<QString> lastStatus_;
  bool firstChangeSeen_ = false;
  std::optional<std::set<ConnectivityKind>> lastKinds_;
  QMetaObject::Connection tunnelConnection_;
  QMetaObject::Connection connectivityConnection_;
  QMetaObject::Connection lifecycleConnection_;
  bool lifecycleRegistered_ = false;
  bool away_ = false;
  std::optional<int64_t> lastDropMicros_;
  int drops_ = 0;
};

}  // namespace velmora::api
