// For tests and the demo build only: a probe connector that sends chosen host:port pairs to
// 127.0.0.1 at another port (as the HTTP transport's connect-to does) and verifies certificates
// against a given CA alone. TLS is verified all the same, under the probe's server name.
#pragma once

#include <QList>
#include <QSslCertificate>
#include <QString>
#include <map>
#include <optional>
#include <vector>

#include "app/tunnel/selection/probe_connector.h"

namespace velmora::selection {

class RoutedProbeConnector : public ProbeConnector {
 public:
  // `connectTo`: "HOST:PORT:127.0.0.1:LOCALPORT" entries; `caFile`: PEM of the trusted CA.
  RoutedProbeConnector(const std::vector<QString>& connectTo, const QString& caFile);

  void route(const QString& host, uint16_t port, uint16_t localPort);
  QSslSocket* beginConnect(const QString& host, uint16_t port) override;
  QSslConfiguration tlsConfiguration() const override { return tls_; }

  // The demo build's routing, read from "standin.json" in $VELMORA_DEMO_STATE_DIR
  // ("probe_connect_to" and "ca"); none when it is missing or unreadable.
  static std::optional<std::pair<std::vector<QString>, QString>> readDemoRouting(
      const QString& folder);

 private:
  std::map<QString, uint16_t> routes_;  // "host:port" (host in lower case) -> local port
  QSslConfiguration tls_;
};

}  // namespace velmora::selection
