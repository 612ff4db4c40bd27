// The network-connectivity watcher as the API client uses it: the current list of connection
// kinds, and a stream of changes. The host's connectivity plug-in implements it for the app;
// SystemConnectivity reads the machine's interfaces directly.
#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <functional>
#include <vector>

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

// Reads the interfaces that are up and running (not loopback): "wl*" Wi-Fi, "en*"/"eth*"
// Ethernet, "ww*"/"rmnet*" mobile, "tun*"/"wg*"/"tap*"/"ppp*" VPN, "bnep*" Bluetooth, anything
// else Other; None when none is up. Reports changes when Qt's network information does.
class SystemConnectivity : public Connectivity {
  Q_OBJECT
 public:
  explicit SystemConnectivity(QObject* parent = nullptr);
  QCoro::Task<std::vector<ConnectivityKind>> currentKinds() override;
  static std::vector<ConnectivityKind> readInterfaces();
};

// Name resolution of the operating system: the addresses of a host name (textual form), any
// address family. May throw.
using HostResolver = std::function<QCoro::Task<std::vector<QString>>(const QString& host)>;
HostResolver systemHostResolver();

// App lifecycle as the connection-reset watcher sees it.
enum class AppLifecycleState { Resumed, Inactive, Hidden, Paused, Detached };

}  // namespace velmora::api
