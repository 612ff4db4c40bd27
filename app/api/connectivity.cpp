#include "app/api/connectivity.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkInformation>
#include <QNetworkInterface>

#include "app/common/async/shared_future.h"

namespace velmora::api {

QString connectivityLabel(ConnectivityKind kind) {
  switch (kind) {
    case ConnectivityKind::Bluetooth:
      return QStringLiteral("Bluetooth");
    case ConnectivityKind::Wifi:
      return QStringLiteral("WiFi");
    case ConnectivityKind::Ethernet:
      return QStringLiteral("Ethernet");
    case ConnectivityKind::Mobile:
      return QStringLiteral("Mobile Data");
    case ConnectivityKind::Vpn:
      return QStringLiteral("VPN");
    case ConnectivityKind::Satellite:
      return QStringLiteral("Satellite");
    case ConnectivityKind::Other:
      return QStringLiteral("Other");
    case ConnectivityKind::None:
      break;
  }
  return QStringLiteral("None");
}

SystemConnectivity::SystemConnectivity(QObject* parent) : Connectivity(parent) {
  if (QNetworkInformation::loadDefaultBackend()) {
    auto* info = QNetworkInformation::instance();
    auto report = [this] { emit changed(readInterfaces()); };
    connect(info, &QNetworkInformation::reachabilityChanged, this, report);
    connect(info, &QNetworkInformation::transportMediumChanged, this, report);
  }
}

QCoro::Task<std::vector<ConnectivityKind>> SystemConnectivity::currentKinds() {
  co_return readInterfaces();
}

std::vector<ConnectivityKind> SystemConnectivity::readInterfaces() {
  std::vector<ConnectivityKind> kinds;
  for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
    const auto flags = i.flags();
    if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning) ||
        (flags & QNetworkInterface::IsLoopBack))
      continue;
    const QString n = i.name();
    ConnectivityKind k = ConnectivityKind::Other;
    if (n.startsWith(QLatin1String("wl")))
      k = ConnectivityKind::Wifi;
    else if (n.startsWith(QLatin1String("en")) || n.startsWith(QLatin1String("eth")))
      k = ConnectivityKind::Ethernet;
    else if (n.startsWith(QLatin1String("ww")) || n.startsWith(QLatin1String("rmnet")))
      k = ConnectivityKind::Mobile;
    else if (n.startsWith(QLatin1String("tun")) || n.startsWith(QLatin1String("wg")) ||
             n.startsWith(QLatin1String("tap")) || n.startsWith(QLatin1String("ppp")))
      k = ConnectivityKind::Vpn;
    else if (n.startsWith(QLatin1String("bnep")))
      k = ConnectivityKind::Bluetooth;
    kinds.push_back(k);
  }
  if (kinds.empty()) kinds.push_back(ConnectivityKind::None);
  return kinds;
}

HostResolver systemHostResolver() {
  return [](const QString& host) -> QCoro::Task<std::vector<QString>> {
    common::Completer<std::vector<QString>> done;
    QHostInfo::lookupHost(host, QCoreApplication::instance(),
                          [done](const QHostInfo& info) mutable {
                            std::vector<QString> out;
                            for (const QHostAddress& a : info.addresses())
                              out.push_back(a.toString());
                            done.complete(std::move(out));
                          });
    auto future = done.future();
    co_return co_await future.wait();
  };
}

}  // namespace velmora::api
