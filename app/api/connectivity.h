// The network-connectivity watcher as the app uses it: the current list of connection kinds, and
// a stream of changes. The app's one source is the host's connectivity plug-in (HostConnectivity),
// which the shell sets with setAppConnectivity; tests set their own watcher where they need one.
#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velmora::engine {
class BinaryMessenger;
class EventChannel;
}  // namespace velmora::engine

namespace velmora::api {

enum class ConnectivityKind { None, Bluetooth, Wifi, Ethernet, Mobile, Vpn, Satellite, Other };

QString connectivityLabel(ConnectivityKind kind);  // "WiFi", "Mobile Data", ...

class Connectivity : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  // The kinds of the connections that are up; may throw when the watcher itself fails.
  virtual QCoro::Task<std::vector<ConnectivityKind>> currentKinds() = 0;

 signals:
  // A new list of kinds, whenever it changes.
  void changed(const std::vector<ConnectivityKind>& kinds);
};

// The host's connectivity plug-in over the app's end of its channels: "check" on
// "tarnwick/connectivity" answers the kinds now, the "tarnwick/connectivity_status" stream
// (listened to from construction) reports them again after every change. currentKinds throws when
// the host gives no list.
class HostConnectivity : public Connectivity {
  Q_OBJECT
 public:
  // `messenger` (the app's end, not owned) must outlive this object.
  explicit HostConnectivity(engine::BinaryMessenger* messenger, QObject* parent = nullptr);
  ~HostConnectivity() override;
  QCoro::Task<std::vector<ConnectivityKind>> currentKinds() override;

  // The plug-in's names ("wifi", "ethernet", "vpn", "other", "none"); an unknown name is Other.
  static ConnectivityKind kindNamed(const std::string& name);

 private:
  engine::BinaryMessenger* messenger_;
  std::unique_ptr<engine::EventChannel> events_;
};

// The app's connectivity source; null until one is set (a test without a host).
Connectivity* appConnectivity();
void setAppConnectivity(Connectivity* connectivity);

// Name resolution of the operating system: the addresses of a host name (textual form), any
// address family. May throw.
using HostResolver = std::function<QCoro::Task<std::vector<QString>>(const QString& host)>;
HostResolver systemHostResolver();

// App lifecycle as the connection-reset watcher sees it.
enum class AppLifecycleState { Resumed, Inactive, Hidden, Paused, Detached };

}  // namespace velmora::api
